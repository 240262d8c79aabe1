/*
 * Loads one LV2 bundle through lilv, runs its plug-in block by block on buffers in memory, and
 * reads and writes the WAV files used for comparison. One URID map, owned by the world, serves the
 * plug-in, the atom forge and the state calls, so an id means the same URI in all of them. An
 * instance borrows that world and must be destroyed before it. Parameter changes wait in a queue
 * until the next block, travel as atoms on the input port, and the plug-in's replies are collected
 * straight after the run. Audio goes through fixed buffers whose addresses the plug-in holds from
 * construction on.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::lv2test
{
namespace
{
constexpr int atomBufferBytes = 1 << 16;

// The text is copied into a std::string before the node is freed, because lilv's string belongs to
// the node. A missing value gives an empty string.
std::string asString(LilvWorld* world, const LilvNode* subject, const char* predicate)
{
    LilvNode* key = lilv_new_uri(world, predicate);
    LilvNode* value = lilv_world_get(world, subject, key, nullptr);
    std::string text = value != nullptr ? lilv_node_as_string(value) : "";
    lilv_node_free(value);
    lilv_node_free(key);
    return text;
}

// A missing value becomes NAN rather than 0, so an absent bound or default can't pass for a real
// zero: NAN compares unequal to everything.
float asFloat(LilvWorld* world, const LilvNode* subject, const char* predicate)
{
    LilvNode* key = lilv_new_uri(world, predicate);
    LilvNode* value = lilv_world_get(world, subject, key, nullptr);
    const float number = value != nullptr ? lilv_node_as_float(value) : NAN;
    lilv_node_free(value);
    lilv_node_free(key);
    return number;
}

bool has(LilvWorld* world, const LilvNode* subject, const char* predicate, const char* object)
{
    LilvNode* key = lilv_new_uri(world, predicate);
    LilvNode* value = lilv_new_uri(world, object);
    const bool found = lilv_world_ask(world, subject, key, value);
    lilv_node_free(value);
    lilv_node_free(key);
    return found;
}
} // namespace

// The C callbacks can't capture, so each gets the object back through its handle. The handle is
// this object's address, so a copied or moved map would still call into the old one.
UridMap::UridMap()
{
    mapFeatureData.handle = this;
    mapFeatureData.map = [](LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*>(handle)->map(uri); };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*>(handle)->unmap(urid); };
}

LV2_URID UridMap::map(const char* uri)
{
    // Ids start at 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and sits in
    // uris[0], the second gets 2 and sits in uris[1]. For a known URI emplace changes nothing and
    // the earlier id is returned.
    const auto [where, added] = ids.emplace(uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.emplace_back(uri);
    return where->second;
}

const char* UridMap::unmap(LV2_URID urid) const
{
    // Rejects 0 and ids not handed out yet before indexing. With three URIs mapped, 3 reads
    // uris[2] and 4 gives null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

Lv2World::Lv2World(const std::string& bundleFolder, const std::string& uri) : pluginUri(uri)
{
    lilv = lilv_world_new();
    // lilv expects a bundle URI to end in a slash, so "/x/a.lv2" becomes "/x/a.lv2/".
    const auto folder = bundleFolder.empty() || bundleFolder.back() == '/' ? bundleFolder : bundleFolder + "/";
    LilvNode* bundle = lilv_new_file_uri(lilv, nullptr, folder.c_str());
    lilv_world_load_bundle(lilv, bundle);
    lilv_node_free(bundle);
    LilvNode* wanted = lilv_new_uri(lilv, uri.c_str());
    // The plug-in belongs to the world and is not freed separately. It is null when the bundle
    // doesn't hold the URI, which callers must check through plugin().
    found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilv), wanted);
    lilv_node_free(wanted);
}

Lv2World::~Lv2World()
{
    lilv_world_free(lilv);
}

std::vector<ParameterInfo> Lv2World::parameters() const
{
    std::vector<ParameterInfo> result;
    if (found == nullptr)
        return result;
    LilvNode* writable = lilv_new_uri(lilv, LV2_PATCH__writable);
    // The null object is a wildcard: this finds every node the plug-in lists as patch:writable,
    // and each one describes a parameter.
    LilvNodes* nodes = lilv_world_find_nodes(lilv, lilv_plugin_get_uri(found), writable, nullptr);
    LILV_FOREACH(nodes, i, nodes)
    {
        const LilvNode* node = lilv_nodes_get(nodes, i);
        ParameterInfo info;
        info.uri = lilv_node_as_uri(node);
        info.label = asString(lilv, node, "http://www.w3.org/2000/01/rdf-schema#label");
        info.minimum = asFloat(lilv, node, LV2_CORE__minimum);
        info.maximum = asFloat(lilv, node, LV2_CORE__maximum);
        info.defaultValue = asFloat(lilv, node, LV2_CORE__default);
        info.toggled = has(lilv, node, LV2_CORE__portProperty, LV2_CORE__toggled);
        info.enumeration = has(lilv, node, LV2_CORE__portProperty, LV2_CORE__enumeration);
        result.push_back(info);
    }
    lilv_nodes_free(nodes);
    lilv_node_free(writable);
    return result;
}

Lv2Instance::Lv2Instance(Lv2World& owner, double sampleRate, int maximumBlockLength, bool freeWheeling,
                         bool connectOptionalPorts)
    : world(owner), maximumBlock(maximumBlockLength), blockLengthOption(maximumBlockLength),
      sequenceSizeOption(atomBufferBytes), freeWheelingPort(freeWheeling ? 1.0f : 0.0f)
{
    if (world.plugin() == nullptr)
        return;
    auto& urids = world.urids();
    const LV2_URID intType = urids.map(LV2_ATOM__Int);
    const auto option = [&urids, intType](const char* key, int32_t* value)
    { return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(key), sizeof(int32_t), intType, value}; };
    // The options point at member fields and the features at members and at the options array, so
    // this object must stay at one address and the array must not be resized later. The all-zero
    // entry ends the option list.
    options = {option(LV2_BUF_SIZE__maxBlockLength, &blockLengthOption),
               option(LV2_BUF_SIZE__sequenceSize, &sequenceSizeOption),
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    mapFeature = {LV2_URID__map, &urids.mapFeatureData};
    unmapFeature = {LV2_URID__unmap, &urids.unmapFeatureData};
    optionsFeature = {LV2_OPTIONS__options, options.data()};
    boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // A null pointer ends the list. It is kept as a member because saving and restoring state pass
    // the same features again.
    features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

    // On failure the instance stays null and isValid() returns false; no port is connected and
    // nothing may be run.
    instance = lilv_plugin_instantiate(world.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        return;

    LilvWorld* lilv = world.world();
    LilvNode* audioClass = lilv_new_uri(lilv, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(lilv, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(lilv, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(lilv, LV2_CORE__InputPort);
    LilvNode* optional = lilv_new_uri(lilv, LV2_CORE__connectionOptional);
    const auto* plugin = world.plugin();
    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    // Sized once, before any port takes the address of an element; a later resize would leave the
    // plug-in with dangling pointers.
    otherControls.assign(portCount, 0.0f);
    atomIn.assign(atomBufferBytes / sizeof(uint64_t), 0);
    atomOut.assign(atomBufferBytes / sizeof(uint64_t), 0);

    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const bool isOptional = lilv_port_has_property(plugin, port, optional);
        // Counted before deciding whether to connect, so optional audio ports are reported even
        // when they are left unconnected.
        if (lilv_port_is_a(plugin, port, audioClass))
            optionalAudio += isOptional ? 1 : 0;
        // This test comes first so that a skipped audio port never enters audioIn or audioOut, and
        // so gets no buffer and no samples.
        if (isOptional && !connectOptionalPorts)
            lilv_instance_connect_port(instance, p, nullptr);
        else if (lilv_port_is_a(plugin, port, audioClass))
            (isInput ? audioIn : audioOut).push_back(p);
        else if (lilv_port_is_a(plugin, port, atomClass))
            lilv_instance_connect_port(instance, p, isInput ? (void*) atomIn.data() : (void*) atomOut.data());
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            // A control port gets its own slot by port index, starting at 0, unless its symbol is
            // one of the three the host reads or sets by name.
            float* value = &otherControls[p];
            if (symbol == "latency")
                value = &latencyPort;
            else if (symbol == "freeWheeling")
                value = &freeWheelingPort;
            else if (symbol == "enabled")
                value = &enabledPort;
            lilv_instance_connect_port(instance, p, value);
        }
        else
            lilv_instance_connect_port(instance, p, nullptr);
    }
    inBuffers.assign(audioIn.size(), std::vector<float>((size_t) maximumBlock, 0.0f));
    outBuffers.assign(audioOut.size(), std::vector<float>((size_t) maximumBlock, 0.0f));
    for (size_t i = 0; i < audioIn.size(); ++i)
        lilv_instance_connect_port(instance, audioIn[i], inBuffers[i].data());
    for (size_t i = 0; i < audioOut.size(); ++i)
        lilv_instance_connect_port(instance, audioOut[i], outBuffers[i].data());
    lilv_node_free(optional);
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(controlClass);
    lilv_node_free(audioClass);

    // The forge needs the URID map to build atoms in runBlock. Activation follows the port
    // connections, and the plug-in may run only between activate and deactivate.
    lv2_atom_forge_init(&forge, &urids.mapFeatureData);
    lilv_instance_activate(instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

// Nothing reaches the plug-in until the next runBlock. Setting the same id twice queues two
// messages in call order.
void Lv2Instance::setParameter(const std::string& id, float value)
{
    pendingSets.emplace_back(id, value);
}

// Needs a valid instance and at most maximumBlock samples, already copied into inBuffers. The
// results are left in outBuffers.
void Lv2Instance::runBlock(int samples)
{
    auto& urids = world.urids();
    // Rewinds the forge to the start of the buffer, so each block overwrites the previous
    // messages. With nothing queued the plug-in still receives a valid, empty sequence.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()), atomBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& [id, value] : pendingSets)
    {
        // Each event is a time stamp followed by its body. Frame 0 makes the change due at the
        // block's first sample.
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(world.parameterUri(id).c_str()));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }
    // Frames close in reverse order of opening: each object inside the loop, then the sequence
    // around them.
    lv2_atom_forge_pop(&forge, &sequence);
    pendingSets.clear();

    // An output sequence is handed over as an empty chunk of the buffer's capacity.
    auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
    out->type = urids.map(LV2_ATOM__Chunk);
    // The size leaves out the 8-byte atom header: 65536 - 8 = 65528. It is set before every run
    // because the plug-in replaces it with the size it wrote.
    out->size = atomBufferBytes - sizeof(LV2_Atom);

    lilv_instance_run(instance, (uint32_t) samples);
    readAnnouncements();
}

void Lv2Instance::readAnnouncements()
{
    auto& urids = world.urids();
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(atomOut.data());
    // If the plug-in wrote no sequence, the atom still has the Chunk type set before the run, and
    // there is nothing to read.
    if (sequence->atom.type != urids.map(LV2_ATOM__Sequence))
        return;
    // An empty id yields the plug-in URI plus the colon, the part that is cut off below:
    // "urn:x:depth" with prefix "urn:x:" leaves "depth".
    const std::string prefix = world.parameterUri("");
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        if (event->body.type != urids.map(LV2_ATOM__Object) && event->body.type != urids.map(LV2_ATOM__Blank))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != urids.map(LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // Keys that are absent leave their pointers null, hence the check that follows. The final
        // 0 ends the variable argument list.
        lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &property, urids.map(LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || property->type != urids.map(LV2_ATOM__URID) ||
            value->type != urids.map(LV2_ATOM__Float))
            continue;
        const char* uri = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
        if (uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0)
            announcedValues[uri + prefix.size()] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
    }
}

Channels Lv2Instance::process(const Channels& input, int blockSize)
{
    const size_t length = input.empty() ? 0 : input[0].size();
    Channels output(audioOut.size(), std::vector<float>(length, 0.0f));
    // Keeps the step between 1 and the buffer length. A request for 0 becomes 1, so the loop
    // advances; 1000 with a maximum of 512 becomes 512.
    blockSize = std::max(1, std::min(blockSize, maximumBlock));
    for (size_t start = 0; start < length; start += (size_t) blockSize)
    {
        // The last block may be shorter: 1000 samples in steps of 512 run as 512 and 488.
        const int samples = (int) std::min((size_t) blockSize, length - start);
        for (size_t c = 0; c < inBuffers.size(); ++c)
        {
            // Input channels repeat when the plug-in has more, so mono feeds both sides of a
            // stereo input. Empty input has length 0 and never reaches this modulo. Every channel
            // used must be as long as the first.
            const auto& source = input[c % input.size()];
            std::copy_n(source.begin() + (long) start, samples, inBuffers[c].begin());
        }
        runBlock(samples);
        for (size_t c = 0; c < outBuffers.size(); ++c)
            std::copy_n(outBuffers[c].begin(), samples, output[c].begin() + (long) start);
    }
    return output;
}

std::string Lv2Instance::saveState()
{
    auto& urids = world.urids();
    // lilv asks for port values by symbol through a plain C callback, so the instance arrives as
    // user data. Ports other than these two answer null with size and type 0.
    const auto portValue = [](const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& instance = *static_cast<Lv2Instance*>(self);
        const float* value = std::strcmp(symbol, "freeWheeling") == 0 ? &instance.freeWheelingPort
                             : std::strcmp(symbol, "enabled") == 0    ? &instance.enabledPort
                                                                      : nullptr;
        *size = value != nullptr ? sizeof(float) : 0;
        *type = value != nullptr ? instance.world.urids().map(LV2_ATOM__Float) : 0;
        return value;
    };
    LilvState* state = lilv_state_new_from_instance(world.plugin(), instance, &urids.mapFeatureData, nullptr, nullptr,
                                                    nullptr, nullptr, portValue, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string(world.world(), &urids.mapFeatureData, &urids.unmapFeatureData, state,
                                      "urn:orvane:lv2-host-test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return result;
}

bool Lv2Instance::restoreState(const std::string& text)
{
    auto& urids = world.urids();
    LilvState* state = lilv_state_new_from_string(world.world(), &urids.mapFeatureData, text.c_str());
    if (state == nullptr)
        return false;
    // The null callback means saved port values are not applied, so the free-wheeling and enabled
    // ports keep this instance's values. The true returned below says the text was parsed.
    lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
    lilv_state_free(state);
    return true;
}

bool readWav(const std::string& path, Channels& channels, double& sampleRate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    std::vector<float> interleaved((size_t) info.frames * (size_t) info.channels);
    // Channels are sized by the frames actually read. A short read still fills them but makes the
    // function return false.
    const auto frames = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    channels.assign((size_t) info.channels, std::vector<float>((size_t) frames));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            channels[(size_t) c][(size_t) i] = interleaved[(size_t) (i * info.channels + c)];
    sampleRate = info.samplerate;
    return frames == info.frames;
}

bool writeWav(const std::string& path, const Channels& channels, double sampleRate)
{
    SF_INFO info{};
    info.channels = (int) channels.size();
    info.samplerate = (int) sampleRate;
    // Float samples keep the values unrounded, which comparisons demanding a difference of exactly
    // 0 rely on.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    // Frame i, channel c goes to i * channels + c: in stereo, frame 3 of the right channel lands
    // at index 7. Every channel must be at least as long as the first.
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    const bool complete = sf_writef_float(file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
    // The close comes first in the condition so the file is closed even after a short write, and
    // its own failure counts too.
    return sf_close(file) == 0 && complete;
}
} // namespace orvane::lv2test
