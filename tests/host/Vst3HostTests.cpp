// The shipped VST3 binary, loaded the way a host loads it: through the framework's VST3 hosting,
// in a process with its own copy of the framework. What the host sees (parameters, texts,
// latency, state, buses, editor) must match what the plug-in declares.

#include "Vst3ProcessCall.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
juce::File pluginBundle()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable("ORVANE_VST3", {});
    return juce::File(fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String(ORVANE_VST3_PATH));
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, pluginBundle().getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    juce::String error;
    auto instance = manager.createPluginInstance(*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(128) == name)
            return parameter;
    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

// Runs the host's message loop: the plug-in reports latency changes and state through it.
void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs && !condition(); waited += 10)
        pumpMessages(10);
    return condition();
}

// Processes blocks of a test signal; returns the largest output magnitude, or infinity when a
// sample was not finite.
float processBlocks(juce::AudioPluginInstance& plugin, int blocks, int blockSize = 512)
{
    const int channels = std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random(5);
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i,
                                 0.3f * (float) std::sin(0.07 * (b * blockSize + i) * (c + 1)) +
                                     0.1f * (random.nextFloat() - 0.5f));
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample(c, i);
                peak = std::isfinite(y) ? std::max(peak, std::abs(y)) : INFINITY;
            }
    }
    return peak;
}

// The 47 names in host index order.
const juce::StringArray& expectedNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray n{"Depth",   "Sensitivity",   "Sharpness",     "Isolation",
                            "Max Cut", "Attack",        "Release",       "Mix",
                            "Output",  "Sidechain HPF", "Sidechain LPF", "Sidechain Amount"};
        for (int band = 1; band <= 6; ++band)
            for (const char* field : {"Active", "Shape", "Freq", "Depth", "Q"})
                n.add("Guide " + juce::String(band) + " " + field);
        n.addArray(juce::StringArray{"Bypass", "Delta", "Sidechain", "Live", "Sidechain Monitor"});
        return n;
    }();
    return names;
}
} // namespace

class Vst3Host : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(pluginBundle().exists()) << pluginBundle().getFullPathName();
        plugin = loadPlugin();
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        pumpMessages(20);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(Vst3Host, DescribesItselfAndItsParameters)
{
    EXPECT_EQ(plugin->getName(), "Orvane");
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ(parameters.size(), 47);
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(parameters[i]->getName(128), expectedNames()[i]) << "index " << i;

    struct Spot
    {
        const char* name;
        float defaultValue; // normalised, as the host sees it; negative: skewed range, text only
        const char* defaultText;
    };
    const Spot spots[] = {
        {"Depth", 0.35f, "35 %"},
        {"Max Cut", -1.0f, "14.0 dB"},
        {"Attack", -1.0f, "8.0 ms"},
        {"Release", -1.0f, "160 ms"},
        {"Mix", 1.0f, "100 %"},
        {"Output", 0.5f, "0.0 dB"},
        {"Sidechain LPF", 1.0f, "20.0 kHz"},
        {"Guide 1 Shape", 0.0f, "Bell"},
        {"Guide 3 Freq", -1.0f, "850 Hz"},
        {"Guide 6 Q", -1.0f, "1.10"},
        {"Guide 2 Active", 1.0f, "On"},
        {"Bypass", 0.0f, "Off"},
        {"Live", 0.0f, "Off"},
    };
    for (const auto& spot : spots)
    {
        auto* parameter = parameterNamed(*plugin, spot.name);
        ASSERT_NE(parameter, nullptr);
        if (spot.defaultValue >= 0.0f)
        {
            EXPECT_NEAR(parameter->getDefaultValue(), spot.defaultValue, 1.0e-3f) << spot.name;
        }
        EXPECT_NEAR(parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << spot.name << " starts at default";
        EXPECT_EQ(parameter->getText(parameter->getDefaultValue(), 128), spot.defaultText) << spot.name;
    }

    // Texts away from the defaults, and the stepped parameters' step counts.
    auto* shape = parameterNamed(*plugin, "Guide 4 Shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getText(3.0f / 7.0f, 128), "Low Cut");
    EXPECT_EQ(shape->getText(1.0f, 128), "Tilt");
    EXPECT_EQ(shape->getNumSteps(), 8);
    EXPECT_EQ(parameterNamed(*plugin, "Live")->getText(1.0f, 128), "On");
    EXPECT_EQ(parameterNamed(*plugin, "Output")->getText(1.0f, 128), "24.0 dB");
    EXPECT_EQ(parameterNamed(*plugin, "Sidechain HPF")->getText(0.0f, 128), "20 Hz");
    EXPECT_EQ(parameterNamed(*plugin, "Bypass")->getNumSteps(), 2);
}

// A host's typed entry (and its automation lane's text) reaches the plug-in as text: what the
// plug-in shows must read back as the same value, and text that is no value must change nothing.
TEST_F(Vst3Host, TypedTextReadsBackAsTheValueItShows)
{
    const struct
    {
        const char* name;
        const char* typed;
        const char* shows;
    } cases[] = {
        {"Guide 4 Freq", "2.20 kHz", "2.20 kHz"},
        {"Guide 4 Freq", "2.2k", "2.20 kHz"},
        {"Sidechain HPF", "80 Hz", "80 Hz"},
        {"Output", "+3dB", "3.0 dB"},
        {"Attack", "0.08 s", "80 ms"},
        {"Depth", "35 %", "35 %"},
        {"Guide 2 Q", "0.75", "0.75"},
        {"Guide 5 Shape", "band reject", "Band Reject"},
        {"Bypass", "On", "On"},
    };
    for (const auto& c : cases)
    {
        auto* parameter = parameterNamed(*plugin, c.name);
        ASSERT_NE(parameter, nullptr) << c.name;
        EXPECT_EQ(parameter->getText(parameter->getValueForText(c.typed), 128), c.shows) << c.name << " " << c.typed;
    }

    auto* frequency = parameterNamed(*plugin, "Guide 4 Freq");
    frequency->setValue(frequency->getValueForText("5.60 kHz"));
    EXPECT_NEAR(frequency->getValueForText("abc"), frequency->getValue(), 1.0e-6f);
}

TEST_F(Vst3Host, LatencyIsReportedAndFollowsLiveMode)
{
    // Read while activating, before any message could carry a change: the default mode's latency.
    plugin->prepareToPlay(48000.0, 512);
    EXPECT_EQ(plugin->getLatencySamples(), 2048);

    auto* live = parameterNamed(*plugin, "Live");
    ASSERT_NE(live, nullptr);
    live->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(std::isfinite(processBlocks(*plugin, 2)));
    EXPECT_TRUE(pumpUntil([&] { return plugin->getLatencySamples() == 0; })) << plugin->getLatencySamples();

    live->setValueNotifyingHost(0.0f);
    EXPECT_TRUE(std::isfinite(processBlocks(*plugin, 2)));
    EXPECT_TRUE(pumpUntil([&] { return plugin->getLatencySamples() == 2048; })) << plugin->getLatencySamples();
}

TEST_F(Vst3Host, StateMovesIntoASecondInstance)
{
    const std::pair<const char*, float> edits[] = {{"Depth", 0.72f},
                                                   {"Max Cut", 0.9f},
                                                   {"Release", 0.05f},
                                                   {"Live", 1.0f},
                                                   {"Guide 4 Shape", 6.0f / 7.0f},
                                                   {"Guide 6 Freq", 0.3f},
                                                   {"Guide 2 Active", 0.0f},
                                                   {"Sidechain", 1.0f},
                                                   {"Output", 0.25f}};
    for (const auto& [name, value] : edits)
        parameterNamed(*plugin, name)->setValueNotifyingHost(value);
    plugin->prepareToPlay(48000.0, 512);
    processBlocks(*plugin, 2); // a host hands parameter changes over with the next block
    pumpMessages(50);

    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), (int) state.getSize());
    pumpMessages(50);

    const auto& from = plugin->getParameters();
    const auto& to = second->getParameters();
    ASSERT_EQ(from.size(), to.size());
    // The source reports what the host set; the restored instance what the plug-in stored, which
    // is snapped to each parameter's step: the same setting, so the same text.
    for (int i = 0; i < from.size(); ++i)
    {
        EXPECT_NEAR(to[i]->getValue(), from[i]->getValue(), 2.0e-4f) << from[i]->getName(128);
        EXPECT_EQ(to[i]->getText(to[i]->getValue(), 128), from[i]->getText(from[i]->getValue(), 128))
            << from[i]->getName(128);
    }
    for (const auto& [name, value] : edits)
        EXPECT_NEAR(parameterNamed(*second, name)->getValue(), value, 2.0e-3f) << name;

    second->prepareToPlay(48000.0, 512);
    EXPECT_TRUE(std::isfinite(processBlocks(*second, 4)));
    EXPECT_TRUE(pumpUntil([&] { return second->getLatencySamples() == 0; })) << "restored into live mode";
    second->releaseResources();
}

TEST_F(Vst3Host, ProcessesWithTheSidechainBusOnAndOff)
{
    ASSERT_EQ(plugin->getBusCount(true), 2);
    EXPECT_EQ(plugin->getBus(true, 1)->getName(), "Sidechain");
    parameterNamed(*plugin, "Sidechain")->setValueNotifyingHost(1.0f);

    struct Case
    {
        juce::AudioChannelSet main, sidechain;
    };
    const Case cases[] = {{juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()},
                          {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled()},
                          {juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()},
                          {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()}};
    for (const auto& c : cases)
    {
        const auto where = c.main.getDescription() + " with sidechain " + c.sidechain.getDescription();
        plugin->releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.main);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.main);
        ASSERT_TRUE(plugin->setBusesLayout(layout)) << where;
        plugin->prepareToPlay(48000.0, 512);
        EXPECT_EQ(plugin->getTotalNumInputChannels(), c.main.size() + c.sidechain.size()) << where;
        const float peak = processBlocks(*plugin, 40);
        EXPECT_TRUE(std::isfinite(peak)) << where;
        EXPECT_GT(peak, 0.01f) << where << ": the signal passes";
        EXPECT_LE(peak, 32.0f) << where;
    }
}

TEST_F(Vst3Host, EditorComesAndGoesWhileAudioRuns)
{
    ASSERT_TRUE(plugin->hasEditor());
    plugin->prepareToPlay(48000.0, 256);

    // The host's audio thread, paced roughly like a real one.
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> allFinite{true};
    std::thread audio(
        [&]
        {
            while (running.load())
            {
                allFinite = allFinite && std::isfinite(processBlocks(*plugin, 1, 256));
                ++blocks;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr) << "round " << round;
        EXPECT_GT(editor->getWidth(), 100);
        EXPECT_GT(editor->getHeight(), 100);
        // Automation from the message thread while the editor is open.
        parameterNamed(*plugin, "Depth")->setValueNotifyingHost((float) round / 6.0f);
        parameterNamed(*plugin, "Live")->setValueNotifyingHost((float) (round % 2));
        pumpMessages(150 + 40 * round);
        editor.reset();
        pumpMessages(30);
    }

    running = false;
    audio.join();
    EXPECT_GT(blocks.load(), 20);
    EXPECT_TRUE(allFinite.load());
}

// A host may write any normalised value to a switch or a choice. What it reads back is the step
// the plug-in holds, which is also what the plug-in saves: a restored state reads exactly as the
// state read before it was saved, whatever the host wrote in between (a validator's random order).
TEST_F(Vst3Host, SwitchesAndChoicesReadBackTheStepTheyHold)
{
    struct Case
    {
        const char* name;
        float written, held;
    };
    const Case cases[] = {
        {"Guide 1 Active", 0.4989f, 0.0f},
        {"Guide 2 Active", 0.5f, 1.0f},
        {"Guide 3 Active", 0.2f, 0.0f},
        {"Guide 4 Active", 0.4989f, 0.0f},
        {"Guide 5 Active", 0.51f, 1.0f},
        {"Guide 6 Active", 0.03f, 0.0f},
        {"Bypass", 0.4989f, 0.0f},
        {"Delta", 0.73f, 1.0f},
        {"Sidechain", 0.5001f, 1.0f},
        {"Live", 0.4989f, 0.0f},
        {"Sidechain Monitor", 0.62f, 1.0f},
        {"Guide 1 Shape", 0.5f, 4.0f / 7.0f},
        {"Guide 2 Shape", 0.07f, 0.0f},
        {"Guide 3 Shape", 0.93f, 1.0f},
        {"Guide 4 Shape", 0.2f, 1.0f / 7.0f},
        {"Guide 5 Shape", 0.35f, 2.0f / 7.0f},
        {"Guide 6 Shape", 0.64f, 4.0f / 7.0f},
    };
    for (const auto& c : cases)
        parameterNamed(*plugin, c.name)->setValueNotifyingHost(c.written);
    const auto holdsTheSteps = [&cases](juce::AudioPluginInstance& instance)
    {
        for (const auto& c : cases)
            if (parameterNamed(instance, c.name)->getValue() != c.held)
                return false;
        return true;
    };
    EXPECT_TRUE(pumpUntil([&] { return holdsTheSteps(*plugin); }));
    for (const auto& c : cases)
        EXPECT_EQ(parameterNamed(*plugin, c.name)->getValue(), c.held) << c.name << " written as " << c.written;

    std::vector<float> before;
    for (auto* parameter : plugin->getParameters())
        before.push_back(parameter->getValue());
    juce::MemoryBlock state;
    plugin->getStateInformation(state);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), (int) state.getSize());

    juce::Random random(20);
    for (auto* parameter : plugin->getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
    plugin->setStateInformation(state.getData(), (int) state.getSize());
    pumpMessages(200); // any late word from the plug-in about the values written in between

    for (auto* instance : {plugin.get(), second.get()})
    {
        const auto& parameters = instance->getParameters();
        ASSERT_EQ((size_t) parameters.size(), before.size());
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (parameters[i]->isDiscrete())
            {
                EXPECT_EQ(parameters[i]->getValue(), before[(size_t) i]) << parameters[i]->getName(128);
            }
            else
            {
                EXPECT_NEAR(parameters[i]->getValue(), before[(size_t) i], 1.0e-6f) << parameters[i]->getName(128);
            }
        }
    }
}

// The host's audio thread must never wait on the heap. Counted from outside, inside the plug-in's
// process call (the format wrapper included), over many blocks of every bus layout, with the
// detector on the input and on the key, in both modes, in real time and offline.
TEST_F(Vst3Host, ProcessNeverTouchesTheHeap)
{
    if (!orvane::test::heapCountingWorks())
        GTEST_SKIP() << "the allocator cannot be replaced on this platform";

    struct Layout
    {
        juce::AudioChannelSet main, key;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo(),
               none = juce::AudioChannelSet::disabled();
    const Layout layouts[] = {{mono, none},   {stereo, none}, {mono, mono},
                              {mono, stereo}, {stereo, mono}, {stereo, stereo}};
    struct Run
    {
        Layout layout;
        bool live, keyed, offline;
    };
    std::vector<Run> runs;
    for (bool live : {false, true})
        for (bool keyed : {false, true})
            for (const auto& layout : layouts)
                runs.push_back({layout, live, keyed, false});
    for (bool live : {false, true})
        runs.push_back({{stereo, stereo}, live, true, true});

    constexpr int blockSize = 512;
    constexpr int blocks = 200;
    for (const auto& run : runs)
    {
        const auto where = run.layout.main.getDescription() + " with sidechain " + run.layout.key.getDescription() +
                           (run.live ? ", Live" : ", Precision") + (run.keyed ? ", detector on the key" : "") +
                           (run.offline ? ", offline" : "");
        plugin->releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(run.layout.main);
        layout.inputBuses.add(run.layout.key);
        layout.outputBuses.add(run.layout.main);
        ASSERT_TRUE(plugin->setBusesLayout(layout)) << where;
        plugin->prepareToPlay(48000.0, blockSize);

        orvane::test::Vst3ProcessCall call(*plugin, blockSize, run.offline);
        ASSERT_TRUE(call.isValid()) << where;
        const auto live = call.parameterId("Live"), sidechain = call.parameterId("Sidechain"),
                   depth = call.parameterId("Depth"), guide = call.parameterId("Guide 2 Active");

        // The first block is the host's first on this thread and brings the mode. Neither of the two
        // things it may allocate recurs per block: glibc allocates a thread's share of a loaded
        // library's thread-local storage at its first use, and a change of latency makes the
        // framework post its notice to the message thread. Every later block is counted.
        const auto automate = [&](int block)
        {
            call.setNextChange(depth, 0.2 + 0.06 * (block % 10));
            call.setNextChange(guide, block % 2 == 0 ? 0.4989 : 0.73); // a switch written between its steps
        };
        bool accepted = true;
        orvane::test::HeapCount first;
        std::thread audio(
            [&]
            {
                call.setNextChange(live, run.live ? 1.0 : 0.0);
                call.setNextChange(sidechain, run.keyed ? 1.0 : 0.0);
                automate(0);
                accepted = call.process();
                first = call.heapInsideProcess();
                for (int b = 1; b < blocks; ++b)
                {
                    automate(b);
                    accepted = call.process() && accepted;
                }
            });
        audio.join();

        const auto counted = call.heapInsideProcess();
        EXPECT_TRUE(accepted) << where;
        EXPECT_EQ(counted.allocations - first.allocations, 0) << where;
        EXPECT_EQ(counted.frees - first.frees, 0) << where;
        EXPECT_TRUE(std::isfinite(call.outputPeak())) << where;
        EXPECT_GT(call.outputPeak(), 0.01f) << where << ": the signal passes";
        pumpMessages(20);
    }
}
