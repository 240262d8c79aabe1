#pragma once

// A small LV2 host on lilv, the LV2 reference host library. It loads the built bundle the way a
// Linux host does and gives the plug-in what the framework's LV2 client requires (URID map, options
// with the block length, bounded block length), parameters as patch messages on its control port,
// and the latency and free-wheeling ports. It shares nothing with the plug-in but the files on disk.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::lv2test
{
using Channels = std::vector<std::vector<float>>;

class UridMap
{
  public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;

    LV2_URID_Map mapFeatureData{};
    LV2_URID_Unmap unmapFeatureData{};

  private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

struct ParameterInfo
{
    std::string uri, label;
    float minimum = 0, maximum = 0, defaultValue = 0;
    bool toggled = false, enumeration = false;
};

// The world with the one bundle loaded (the folder named in ORVANE_LV2, or the argument).
class Lv2World
{
  public:
    explicit Lv2World(const std::string& bundleFolder, const std::string& pluginUri);
    ~Lv2World();

    const LilvPlugin* plugin() const { return found; }
    LilvWorld* world() const { return lilv; }
    UridMap& urids() { return uridMap; }
    std::vector<ParameterInfo> parameters() const;
    std::string parameterUri(const std::string& id) const { return pluginUri + ":" + id; }

  private:
    LilvWorld* lilv = nullptr;
    const LilvPlugin* found = nullptr;
    std::string pluginUri;
    UridMap uridMap;
};

class Lv2Instance
{
  public:
    // freeWheeling: the host's offline (non-real-time) flag, as during an export. Without
    // connectOptionalPorts the host connects only the ports the plug-in requires.
    Lv2Instance(Lv2World& world, double sampleRate, int maximumBlock, bool freeWheeling,
                bool connectOptionalPorts = true);
    ~Lv2Instance();

    bool isValid() const { return instance != nullptr; }
    int audioInputs() const { return (int) audioIn.size(); }
    int audioOutputs() const { return (int) audioOut.size(); }
    int optionalAudioPorts() const { return optionalAudio; }

    // Sent as a patch:Set message with the next block, in the parameter's own units.
    void setParameter(const std::string& id, float value);
    // Runs the input through in blocks of blockSize; returns the output (same length).
    Channels process(const Channels& input, int blockSize);
    float latency() const { return latencyPort; }
    // Values the plug-in announced on its output port (patch:Set), by parameter id; the latest wins.
    const std::map<std::string, float>& announced() const { return announcedValues; }

    // The plug-in's state as a host keeps it in a session file (Turtle text), and back.
    std::string saveState();
    bool restoreState(const std::string& text);

  private:
    void runBlock(int samples);
    void readAnnouncements();

    Lv2World& world;
    LilvInstance* instance = nullptr;
    int maximumBlock;
    int32_t blockLengthOption, sequenceSizeOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioIn, audioOut;
    int optionalAudio = 0;
    std::vector<std::vector<float>> inBuffers, outBuffers;
    float latencyPort = -1.0f, freeWheelingPort = 0.0f, enabledPort = 1.0f;
    std::vector<float> otherControls;
    std::vector<uint64_t> atomIn, atomOut; // 8-byte aligned sequence buffers
    std::vector<std::pair<std::string, float>> pendingSets;
    std::map<std::string, float> announcedValues;
    LV2_Atom_Forge forge{};
};

bool readWav(const std::string& path, Channels& channels, double& sampleRate);
bool writeWav(const std::string& path, const Channels& channels, double sampleRate);
} // namespace orvane::lv2test
