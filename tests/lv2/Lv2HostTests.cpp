// The built LV2 bundle, as a Linux host sees it: its description (ports and the 47 parameters),
// parameters set through patch messages, the latency port, state kept by the host, and a file
// rendered through it compared with the offline renderer.

#include "Lv2Host.h"

#include "signals/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <unistd.h>

using namespace orvane::lv2test;

namespace
{
std::string fromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : fallback;
}

std::string bundleFolder()
{
    return fromEnvironment("ORVANE_LV2", ORVANE_LV2_BUNDLE);
}

std::string pluginUri()
{
    return ORVANE_LV2_URI;
}

constexpr double sampleRate = 48000.0;

// Stereo pink noise with two narrow resonances, the kind of signal the detector is for.
Channels resonantNoise(double seconds, unsigned seed)
{
    const auto length = (size_t) (seconds * sampleRate);
    Channels channels(2, std::vector<float>(length));
    std::mt19937 generator(seed);
    for (size_t c = 0; c < 2; ++c)
    {
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator low(2500.0, 30.0, 18.0, sampleRate), high(6300.0, 30.0, 18.0, sampleRate);
        for (auto& sample : channels[c])
            sample = (float) (0.5 * high.process(low.process(pink.next(orvane::signals::whiteSample(generator)))));
    }
    return channels;
}

double rms(const std::vector<float>& samples, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return samples.size() > from ? std::sqrt(sum / (double) (samples.size() - from)) : 0.0;
}

float largestDifference(const Channels& a, const Channels& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < std::min(a.size(), b.size()); ++c)
        for (size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i)
            largest = std::max(largest, std::abs(a[c][i] - b[c][i]));
    return largest;
}

bool allFinite(const Channels& channels)
{
    for (const auto& channel : channels)
        for (float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

// A scratch folder of this process's own under the build's test folder.
std::string scratchFolder()
{
    const std::string folder =
        fromEnvironment("ORVANE_TEST_TMP", ORVANE_SCRATCH_DIR) + "/lv2-" + std::to_string(getpid());
    std::system(("mkdir -p '" + folder + "'").c_str());
    return folder;
}

// Runs a shell command; returns its exit status and standard output.
int runCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct ExpectedParameter
{
    std::string id, label;
    float minimum, maximum, defaultValue;
    bool toggled, enumeration;
};

std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> rows{
        {"depth", "Depth", 0, 100, 35, false, false},
        {"sensitivity", "Sensitivity", 0, 100, 55, false, false},
        {"sharpness", "Sharpness", 0, 100, 55, false, false},
        {"isolation", "Isolation", 0, 100, 58, false, false},
        {"max_cut", "Max Cut", 1, 48, 14, false, false},
        {"attack", "Attack", 0.01f, 80, 8, false, false},
        {"release", "Release", 1, 700, 160, false, false},
        {"mix", "Mix", 0, 100, 100, false, false},
        {"output", "Output", -24, 24, 0, false, false},
        {"sidechain_hpf", "Sidechain HPF", 20, 20000, 80, false, false},
        {"sidechain_lpf", "Sidechain LPF", 20, 20000, 20000, false, false},
        {"sidechain_amount", "Sidechain Amount", 0, 100, 100, false, false},
    };
    const float freqs[] = {120, 320, 850, 2200, 5600, 12000};
    const float qs[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.1f};
    for (int n = 1; n <= 6; ++n)
    {
        const auto id = [n](const char* field) { return "guide_" + std::to_string(n) + "_" + field; };
        const auto label = [n](const char* field) { return "Guide " + std::to_string(n) + " " + field; };
        rows.push_back({id("active"), label("Active"), 0, 1, 1, true, true});
        rows.push_back({id("shape"), label("Shape"), 0, 7, 0, false, true});
        rows.push_back({id("freq"), label("Freq"), 20, 20000, freqs[n - 1], false, false});
        rows.push_back({id("gain"), label("Depth"), -24, 24, 0, false, false});
        rows.push_back({id("q"), label("Q"), 0.25f, 8, qs[n - 1], false, false});
    }
    for (const auto& [id, label] : {std::pair{"bypass", "Bypass"},
                                    {"delta", "Delta"},
                                    {"sidechain", "Sidechain"},
                                    {"live_mode", "Live"},
                                    {"sidechain_monitor", "Sidechain Monitor"}})
        rows.push_back({id, label, 0, 1, 0, true, true});
    return rows;
}
} // namespace

class Lv2Bundle : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(world.plugin(), nullptr) << pluginUri() << " not found in " << bundleFolder(); }

    Lv2World world{bundleFolder(), pluginUri()};
};

TEST_F(Lv2Bundle, DescribesItsPortsAndAll47Parameters)
{
    LilvNode* name = lilv_plugin_get_name(world.plugin());
    EXPECT_STREQ(lilv_node_as_string(name), "Orvane");
    lilv_node_free(name);

    // Main input and output only: no sidechain ports a host could leave unconnected.
    Lv2Instance instance(world, sampleRate, 512, true);
    ASSERT_TRUE(instance.isValid());
    EXPECT_EQ(instance.audioInputs(), 2);
    EXPECT_EQ(instance.audioOutputs(), 2);
    EXPECT_EQ(instance.optionalAudioPorts(), 0);

    const auto described = world.parameters();
    ASSERT_EQ(described.size(), 47u);
    std::set<std::string> seen;
    for (const auto& expected : expectedParameters())
    {
        SCOPED_TRACE(expected.id);
        const auto uri = world.parameterUri(expected.id);
        const auto found = std::find_if(described.begin(), described.end(), [&](auto& p) { return p.uri == uri; });
        ASSERT_NE(found, described.end());
        seen.insert(uri);
        EXPECT_EQ(found->label, expected.label);
        EXPECT_FLOAT_EQ(found->minimum, expected.minimum);
        EXPECT_FLOAT_EQ(found->maximum, expected.maximum);
        EXPECT_NEAR(found->defaultValue, expected.defaultValue, 1.0e-3f * std::max(1.0f, expected.defaultValue));
        EXPECT_EQ(found->toggled, expected.toggled);
        EXPECT_EQ(found->enumeration, expected.enumeration);
    }
    EXPECT_EQ(seen.size(), 47u);
}

// Debian's lilv-utils describe the bundle from outside as well.
TEST_F(Lv2Bundle, Lv2infoListsThePorts)
{
    std::string output;
    const auto command = "LV2_PATH='" + folderOf(bundleFolder()) + "' lv2info '" + pluginUri() + "' 2>&1";
    ASSERT_EQ(runCommand(command, output), 0) << output;
    std::set<std::string> symbols;
    for (size_t at = output.find("Symbol:"); at != std::string::npos; at = output.find("Symbol:", at + 1))
    {
        const auto start = output.find_first_not_of(" \t", at + 7);
        symbols.insert(output.substr(start, output.find('\n', start) - start));
    }
    const std::set<std::string> expected{"audio_in_1", "audio_in_2", "audio_out_1",  "audio_out_2", "in",
                                         "out",        "latency",    "freeWheeling", "enabled"};
    EXPECT_EQ(symbols, expected) << output;
}

// A host may leave every optional port unconnected (here the latency, free-wheeling and enabled
// ports): the plug-in runs, in both modes, with the Sidechain switch on as well.
TEST_F(Lv2Bundle, RunsWithOnlyTheRequiredPortsConnected)
{
    Lv2Instance instance(world, sampleRate, 256, false, false);
    ASSERT_TRUE(instance.isValid());
    const auto input = resonantNoise(0.5, 9);
    instance.setParameter("sidechain", 1.0f);
    const auto precision = instance.process(input, 256);
    instance.setParameter("live_mode", 1.0f);
    const auto live = instance.process(input, 256);
    EXPECT_TRUE(allFinite(precision));
    EXPECT_TRUE(allFinite(live));
    EXPECT_GT(rms(live[0]), 0.01);
}

TEST_F(Lv2Bundle, LatencyPortFollowsLiveMode)
{
    for (bool freeWheeling : {false, true})
    {
        SCOPED_TRACE(freeWheeling ? "offline" : "real time");
        Lv2Instance instance(world, sampleRate, 512, freeWheeling);
        ASSERT_TRUE(instance.isValid());
        const auto block = resonantNoise(512.0 / sampleRate, 3);
        instance.process(block, 512);
        EXPECT_EQ(instance.latency(), 2048.0f);
        instance.setParameter("live_mode", 1.0f);
        instance.process(block, 512);
        EXPECT_EQ(instance.latency(), 0.0f);
        instance.setParameter("live_mode", 0.0f);
        instance.process(block, 512);
        EXPECT_EQ(instance.latency(), 2048.0f);
    }
}

TEST_F(Lv2Bundle, ParameterSetThroughAPatchMessageChangesTheRender)
{
    const auto input = resonantNoise(2.0, 5);
    const auto render = [&](const std::vector<std::pair<std::string, float>>& settings)
    {
        Lv2Instance instance(world, sampleRate, 512, true);
        EXPECT_TRUE(instance.isValid());
        for (const auto& [id, value] : settings)
            instance.setParameter(id, value);
        return instance.process(input, 512);
    };
    const auto plain = render({});
    const auto quieter = render({{"output", -12.0f}});
    const auto deeper = render({{"depth", 100.0f}, {"max_cut", 30.0f}});

    // Output gain applies after everything else: the same render, 12 dB down.
    const float gain = std::pow(10.0f, -12.0f / 20.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(rms(quieter[c], 4096) / rms(plain[c], 4096), gain, 1.0e-4);
        float worst = 0.0f;
        for (size_t i = 0; i < plain[c].size(); ++i)
            worst = std::max(worst, std::abs(quieter[c][i] - gain * plain[c][i]));
        EXPECT_LT(worst, 1.0e-5f) << "channel " << c;
    }
    // Full depth with a deeper limit cuts differently: the renders part by a good fraction of the signal.
    for (size_t c = 0; c < 2; ++c)
    {
        std::vector<float> difference(plain[c].size());
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = deeper[c][i] - plain[c][i];
        EXPECT_GT(rms(difference, 24000), 0.05 * rms(plain[c], 24000)) << "channel " << c;
    }
    EXPECT_TRUE(allFinite(deeper));
}

TEST_F(Lv2Bundle, StateSavedByOneInstanceRestoresInAnother)
{
    const std::vector<std::pair<std::string, float>> edits{
        {"depth", 72.0f},        {"max_cut", 20.0f},        {"release", 35.0f},       {"live_mode", 1.0f},
        {"guide_4_shape", 6.0f}, {"guide_6_freq", 3000.0f}, {"guide_2_active", 0.0f}, {"output", -6.0f},
    };
    const auto silence = Channels(2, std::vector<float>(512, 0.0f));

    Lv2Instance source(world, sampleRate, 512, true);
    ASSERT_TRUE(source.isValid());
    for (const auto& [id, value] : edits)
        source.setParameter(id, value);
    source.process(silence, 512);
    const auto saved = source.saveState();
    ASSERT_FALSE(saved.empty());

    // A second instance, as after reopening the session, and a third set up the same way by hand.
    Lv2Instance restored(world, sampleRate, 512, true);
    ASSERT_TRUE(restored.isValid());
    ASSERT_TRUE(restored.restoreState(saved)) << saved;
    restored.process(silence, 512);
    EXPECT_EQ(restored.latency(), 0.0f) << "restored into Live mode";
    for (const auto& [id, value] : edits)
    {
        const auto found = restored.announced().find(id);
        ASSERT_NE(found, restored.announced().end()) << id << " was not restored";
        EXPECT_NEAR(found->second, value, 1.0e-3f * std::max(1.0f, std::abs(value))) << id;
    }

    Lv2Instance byHand(world, sampleRate, 512, true);
    for (const auto& [id, value] : edits)
        byHand.setParameter(id, value);
    byHand.process(silence, 512);
    const auto input = resonantNoise(1.5, 7);
    EXPECT_EQ(largestDifference(restored.process(input, 512), byHand.process(input, 512)), 0.0f);
}

// What the offline renderer makes of a file, fed from its first sample as a host feeds the plug-in
// and written as a host receives it (no latency compensation). Written beside the input.
static Channels rendererOutput(const std::string& folder, const Channels& input)
{
    Channels expected;
    double rate = 0.0;
    std::string output;
    const auto renderer = fromEnvironment("ORVANE_RENDER", ORVANE_RENDER_PATH);
    EXPECT_TRUE(writeWav(folder + "/in.wav", input, sampleRate));
    EXPECT_EQ(runCommand("'" + renderer + "' '" + folder + "/in.wav' -o '" + folder +
                             "/renderer.wav' --no-latency-compensation --quiet 2>&1",
                         output),
              0)
        << output;
    EXPECT_TRUE(readWav(folder + "/renderer.wav", expected, rate));
    return expected;
}

// Offline (free-wheeling, as in a host's export) the bundle's render is the offline renderer's, to the
// bit: the same processor fed the same samples from the same start, with the analysis in step with
// the audio in both, so the analysis grid and every cut fall on the same samples whatever the block
// size (the filters are retuned every 32 samples, not per block). Measured: identical for blocks of
// 1 and 512 samples. Any slip in bus mapping, parameter defaults or latency handling breaks that.
static void expectSameRender(const Channels& rendered, const Channels& expected, size_t length)
{
    ASSERT_EQ(rendered.size(), 2u);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(rendered[0].size(), length);
    EXPECT_EQ(expected[0].size(), length);
    EXPECT_TRUE(allFinite(rendered));
    EXPECT_EQ(largestDifference(rendered, expected), 0.0f);
}

// A file through the bundle as lv2apply runs one (one sample per call) and as a host runs one (512),
// offline, against the offline renderer. In real time the analysis runs on its worker thread at its
// own pace, so the cuts land a little later than offline, by how much depends on the machine's load
// (here, where blocks come faster than real time: about -30 dB RMS on an idle machine, -17 dB with
// two builds running beside it). That render must keep the length, stay finite and stay the same
// signal, aligned: a path off by the latency differs by about +3 dB, far above the -10 dB allowed.
TEST_F(Lv2Bundle, RendersAFileAsTheOfflineRendererDoes)
{
    const auto folder = scratchFolder();
    const auto input = resonantNoise(3.0, 11);
    const auto expected = rendererOutput(folder, input);

    for (int blockSize : {1, 512})
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        Lv2Instance offline(world, sampleRate, 512, true);
        ASSERT_TRUE(offline.isValid());
        const auto rendered = offline.process(input, blockSize);
        EXPECT_TRUE(writeWav(folder + "/lv2-" + std::to_string(blockSize) + ".wav", rendered, sampleRate));
        expectSameRender(rendered, expected, input[0].size());

        Lv2Instance realTime(world, sampleRate, 512, false);
        const auto live = realTime.process(input, blockSize);
        ASSERT_EQ(live.size(), 2u);
        EXPECT_EQ(live[0].size(), input[0].size());
        EXPECT_TRUE(allFinite(live));
        for (size_t c = 0; c < 2; ++c)
        {
            std::vector<float> difference(live[c].size());
            for (size_t i = 0; i < difference.size(); ++i)
                difference[i] = live[c][i] - expected[c][i];
            EXPECT_LT(rms(difference), 0.3 * rms(expected[c])) << "channel " << c << " in real time";
        }
    }
}

// Debian's lv2apply (lilv-utils 0.24.14) cannot load the bundle: it offers a plug-in no features
// and stops at any port that is neither audio nor control, while the framework's LV2 client needs
// a URID map, options and bounded block lengths and takes its parameters on an atom port. The test
// host above renders the file in its place; this runs lv2apply itself and compares its render as
// soon as a version can load the bundle.
TEST_F(Lv2Bundle, Lv2applyRendersAFileAsTheOfflineRendererDoes)
{
    const auto folder = scratchFolder();
    const auto input = resonantNoise(1.0, 13);
    const auto expected = rendererOutput(folder, input);
    std::string output;
    const int status = runCommand("LV2_PATH='" + folderOf(bundleFolder()) + "' lv2apply -c freeWheeling 1 -i '" +
                                      folder + "/in.wav' -o '" + folder + "/lv2apply.wav' '" + pluginUri() + "' 2>&1",
                                  output);
    if (status != 0 && output.find("unsupported type") != std::string::npos)
        GTEST_SKIP() << "lv2apply cannot load an LV2 plug-in with atom ports: " << output;
    ASSERT_EQ(status, 0) << output;
    Channels rendered;
    double rate = 0.0;
    ASSERT_TRUE(readWav(folder + "/lv2apply.wav", rendered, rate));
    expectSameRender(rendered, expected, input[0].size());
}
