/*
 * Hosts an installed LV2 plug-in just far enough to time it. lilv finds and instantiates the
 * plug-in, each port is connected to memory owned by timeLv2Plugin, and the signal then goes
 * through block by block. The plug-in gets one feature, a table that turns URIs into numbers, and
 * the atom buffers are stamped with numbers from that same table. Setup problems end the function
 * early with a reason in the caller's string. Declaration order matters throughout: what the
 * plug-in points to is declared before it or must otherwise stay put until the last run.
 */
#include "ReferencePlugin.h"

#include "ThreadCpuTime.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace orvane::bench
{
namespace
{
// A number is the URI's position in the list plus one, because LV2 keeps 0 for a failed mapping.
// Entries are only appended, so a number already handed out keeps its meaning.
struct UridTable
{
    std::vector<std::string> uris;

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& table = *static_cast<UridTable*>(handle);
        // The first URI asked for gets 1 and the second 2; asking for the first again finds it at
        // index 0 and returns 1.
        const auto found = std::find(table.uris.begin(), table.uris.end(), uri);
        if (found != table.uris.end())
            return static_cast<LV2_URID>(found - table.uris.begin() + 1);
        table.uris.emplace_back(uri);
        return static_cast<LV2_URID>(table.uris.size());
    }
};

struct WorldDeleter
{
    void operator()(LilvWorld* world) const { lilv_world_free(world); }
};
struct NodeDeleter
{
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
struct InstanceDeleter
{
    void operator()(LilvInstance* instance) const { lilv_instance_free(instance); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// An atom port's buffer, 8-byte aligned as atoms must be.
struct AtomBuffer
{
    // 1024 words of 8 bytes make 8192 bytes, atom header included.
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t>(1024);
    bool input = true;

    LV2_Atom* atom() { return reinterpret_cast<LV2_Atom*>(storage.data()); }

    // An empty sequence going in; the whole buffer offered for what comes out.
    void prepare(LV2_URID sequence, LV2_URID chunk)
    {
        // Runs before every block, since the plug-in may overwrite the header of an output buffer
        // with what it wrote.
        if (input)
        {
            // An atom's size leaves out its own header, so a sequence without events counts just
            // its body.
            atom()->size = sizeof(LV2_Atom_Sequence_Body);
            atom()->type = sequence;
            reinterpret_cast<LV2_Atom_Sequence*>(atom())->body = {0, 0};
        }
        else
        {
            // The room after the 8-byte header: 8192 - 8 = 8184 bytes.
            atom()->size = static_cast<std::uint32_t>(storage.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
            atom()->type = chunk;
        }
    }
};
} // namespace

std::optional<double> timeLv2Plugin(const std::string& uri, const std::map<std::string, float>& controls,
                                    const std::vector<float>& signal, double sampleRate, int blockSize,
                                    std::string& problem)
{
    // Declared first and so destroyed last, after the nodes and the instance that depend on it.
    std::unique_ptr<LilvWorld, WorldDeleter> world(lilv_world_new());
    lilv_world_load_all(world.get());
    const Node uriNode(lilv_new_uri(world.get(), uri.c_str()));
    // The world owns the plug-in description, so it is not freed here.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uriNode.get());
    if (plugin == nullptr)
    {
        problem = uri + " is not installed";
        return std::nullopt;
    }

    UridTable urids;
    // The plug-in may keep this map and call it later, so the table and the map must outlive the
    // instance.
    LV2_URID_Map map{&urids, UridTable::map};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    std::unique_ptr<LilvInstance, InstanceDeleter> instance(lilv_plugin_instantiate(plugin, sampleRate, features));
    if (instance == nullptr)
    {
        problem = uri + " could not be instantiated";
        return std::nullopt;
    }

    const Node audioClass(lilv_new_uri(world.get(), LV2_CORE__AudioPort));
    const Node controlClass(lilv_new_uri(world.get(), LV2_CORE__ControlPort));
    const Node inputClass(lilv_new_uri(world.get(), LV2_CORE__InputPort));
    const Node atomClass(lilv_new_uri(world.get(), LV2_ATOM__AtomPort));
    const Node optional(lilv_new_uri(world.get(), LV2_CORE__connectionOptional));
    const LV2_URID sequence = map.map(map.handle, LV2_ATOM__Sequence);
    const LV2_URID chunk = map.map(map.handle, LV2_ATOM__Chunk);

    const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    // The plug-in keeps pointers into `values`, so it gets its full size here and must not be
    // resized afterwards.
    std::vector<float> minimum(portCount), maximum(portCount), defaults(portCount), values(portCount, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::vector<float> in((size_t) blockSize), out((size_t) blockSize);
    std::vector<AtomBuffer> atoms;
    atoms.reserve(portCount);
    int audioInputs = 0, audioOutputs = 0;
    size_t controlsFound = 0;
    for (std::uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const bool input = lilv_port_is_a(plugin, port, inputClass.get());
        if (lilv_port_is_a(plugin, port, audioClass.get()))
        {
            lilv_instance_connect_port(instance.get(), p, input ? in.data() : out.data());
            ++(input ? audioInputs : audioOutputs);
        }
        else if (lilv_port_is_a(plugin, port, controlClass.get()))
        {
            // lilv reports NaN for a port without a default. Control outputs get a slot here too,
            // for the plug-in to write to.
            values[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            // Only inputs take a given value; a name that matches an output is not counted and
            // fails the check after the loop.
            if (const auto given = controls.find(symbol); input && given != controls.end())
            {
                values[p] = given->second;
                ++controlsFound;
            }
            lilv_instance_connect_port(instance.get(), p, &values[p]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass.get()))
        {
            atoms.emplace_back().input = input;
            lilv_instance_connect_port(instance.get(), p, atoms.back().atom());
        }
        else if (lilv_port_has_property(plugin, port, optional.get()))
            lilv_instance_connect_port(instance.get(), p, nullptr);
        else
        {
            problem = uri;
            problem += ": port " + symbol + " is of a kind this host does not offer";
            return std::nullopt;
        }
    }
    // Inputs share one buffer, as do outputs, so any other layout is refused before it runs.
    if (audioInputs != 1 || audioOutputs != 1)
    {
        problem = uri + " is not one input and one output";
        return std::nullopt;
    }
    // Port symbols are unique within a plug-in, so equal counts mean that every requested name was
    // found. With two requested and one found, the call fails instead of timing the wrong
    // settings.
    if (controlsFound != controls.size())
    {
        problem = uri + " lacks one of the controls asked for";
        return std::nullopt;
    }

    lilv_instance_activate(instance.get());
    double elapsed = 0.0;
    // Only whole blocks run: 1000 samples in blocks of 512 give one block and leave 488 out. An
    // empty signal returns 0.0, which lets a caller check that the plug-in loads and has the
    // controls. The block size must be above zero for the loop to advance.
    for (size_t position = 0; position + (size_t) blockSize <= signal.size(); position += (size_t) blockSize)
    {
        std::copy_n(signal.begin() + (long) position, blockSize, in.begin());
        for (auto& atom : atoms)
            atom.prepare(sequence, chunk);
        // Copying the input and resetting the atoms stay outside the timed span. Work the plug-in
        // does on other threads is not counted.
        const double start = threadCpuSeconds();
        lilv_instance_run(instance.get(), static_cast<std::uint32_t>(blockSize));
        elapsed += threadCpuSeconds() - start;
    }
    lilv_instance_deactivate(instance.get());
    return elapsed;
}
} // namespace orvane::bench
