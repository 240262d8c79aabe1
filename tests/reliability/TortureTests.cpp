#include "support/StreamHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

// Hosts misbehave in every way the plug-in API allows: odd rates and block sizes, blocks larger
// than announced, re-preparing mid-stream, automation and state changes from other threads,
// instances torn down while their worker is busy. None of it may crash, hang, or let a
// non-finite or out-of-range sample reach the host.
using namespace orvane::test;

namespace
{
constexpr float outputLimit = 32.0f;

const BlockPattern varyingBlocks{512, 0, 1, 333, 4096, 7, 64, 1023, 2, 2048, 5, 256, 3000, 31, 0, 128};

BlockPattern fixedBlocks(int size)
{
    return {size};
}

void expectClean(const StreamStats& stats, const std::string& where)
{
    EXPECT_EQ(stats.nonFinite, 0) << where;
    EXPECT_LE(stats.peak, outputLimit) << where;
}

std::string describe(double rate, const char* blocks, int main, int sidechain, bool live, bool nonRealtime)
{
    return juce::String::formatted("%.0f Hz, blocks %s, %d+%d ch, %s, %s", rate, blocks, main, sidechain,
                                   live ? "live" : "precision", nonRealtime ? "offline" : "realtime")
        .toStdString();
}

// Sets every parameter to a random normalised value, with the switches given a fair chance.
void randomiseParameters(OrvaneAudioProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(unit(random));
}
} // namespace

TEST(Torture, OpenAndCloseColdAndWarmManyTimes)
{
    // Cold: constructed and destroyed, never prepared (hosts scanning plug-ins do this).
    for (int i = 0; i < 40; ++i)
    {
        auto processor = std::make_unique<OrvaneAudioProcessor>();
        if (i % 2 == 0)
        {
            ASSERT_TRUE(setLayout(*processor, 1 + i % 4 / 2, i % 3));
        }
        processor.reset();
    }

    // Warm: prepared, a little audio, destroyed; and one instance re-prepared many times.
    StreamStats total;
    for (int i = 0; i < 24; ++i)
    {
        const double rate = i % 3 == 0 ? 44100.0 : (i % 3 == 1 ? 48000.0 : 96000.0);
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, 2, i % 2 == 0 ? 2 : 0));
        setPlain(processor, "live_mode", (float) (i % 2));
        prepareFor(processor, rate, 512, i % 4 == 3);
        StreamHost host(processor, 2, i % 2 == 0 ? 2 : 0, 512);
        ProgramSource source(rate, 4, (std::uint32_t) i);
        total.add(host.stream(2048 + 512 * i, fixedBlocks(512), source));
    }
    expectClean(total, "warm open and close");

    OrvaneAudioProcessor reopened;
    StreamHost host(reopened, 2, 0, 1024);
    ProgramSource source(48000.0, 2);
    for (int i = 0; i < 20; ++i)
    {
        prepareFor(reopened, i % 2 == 0 ? 48000.0 : 44100.0, 256 << (i % 3), i % 5 == 0);
        expectClean(host.stream(1500, fixedBlocks(256 << (i % 3)), source), "re-prepared " + std::to_string(i));
        if (i % 2 == 1)
            reopened.releaseResources();
    }
}

TEST(Torture, EveryRateEveryBlockSizeAndLayout)
{
    // Each rate meets every block pattern once; layout, mode and threading rotate through the rows
    // so each of them meets every rate and most patterns without running the whole cross product.
    const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    struct Pattern
    {
        const char* name;
        BlockPattern blocks;
        int announced; // what prepareToPlay is told
    };
    const Pattern patterns[] = {
        {"1", fixedBlocks(1), 1},
        {"7", fixedBlocks(7), 7},
        {"64", fixedBlocks(64), 64},
        {"512", fixedBlocks(512), 512},
        {"4096", fixedBlocks(4096), 4096},
        {"varying", varyingBlocks, 4096},
        {"larger than announced", {64, 1000, 64, 4096, 17}, 64},
    };
    struct Layout
    {
        int main, sidechain;
        bool sidechainOn;
    };
    const Layout layouts[] = {{2, 0, false}, {1, 0, false}, {2, 2, true}, {1, 1, true},
                              {2, 1, true},  {2, 2, false}, {1, 2, true}};

    int row = 0;
    for (size_t r = 0; r < std::size(rates); ++r)
        for (size_t p = 0; p < std::size(patterns); ++p, ++row)
        {
            const double rate = rates[r];
            const auto& pattern = patterns[p];
            const auto& layout = layouts[(r + p) % std::size(layouts)];
            const bool live = (row / 2) % 2 == 1;
            const bool nonRealtime = row % 3 == 2;
            const auto where = describe(rate, pattern.name, layout.main, layout.sidechain, live, nonRealtime);

            OrvaneAudioProcessor processor;
            ASSERT_TRUE(setLayout(processor, layout.main, layout.sidechain)) << where;
            setPlain(processor, "live_mode", live ? 1.0f : 0.0f);
            setPlain(processor, "sidechain", layout.sidechainOn ? 1.0f : 0.0f);
            setPlain(processor, "depth", 80.0f);
            prepareFor(processor, rate, pattern.announced, nonRealtime);

            StreamHost host(processor, layout.main, layout.sidechain, 4096);
            ProgramSource source(rate, layout.main + layout.sidechain, (std::uint32_t) row);
            // Single-sample blocks cost a whole block's overhead each: a shorter run covers them.
            const auto seconds = pattern.announced == 1 ? 0.25 : 0.6;
            const auto stats = host.stream((std::int64_t)(seconds * rate), pattern.blocks, source);
            expectClean(stats, where);
            EXPECT_EQ(processor.getLatencySamples(), live ? 0 : 2048) << where;
        }
}

TEST(Torture, RatesOutsideTheUsualRangeAndNonsensePrepareArguments)
{
    // Rates no host should use but some do, and a prepareToPlay with zero rate and block size
    // (the engine then assumes 44.1 kHz); blocks still arrive at the usual sizes.
    struct Case
    {
        double rate;
        int announcedBlock;
        bool live;
    };
    const Case cases[] = {{8000.0, 512, false},   {11025.0, 64, true}, {384000.0, 512, false},
                          {384000.0, 4096, true}, {0.0, 0, false},     {-48000.0, -1, true}};
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, 2, 2));
        setPlain(processor, "live_mode", c.live ? 1.0f : 0.0f);
        setPlain(processor, "sidechain", 1.0f);
        prepareFor(processor, c.rate, c.announcedBlock, false);
        StreamHost host(processor, 2, 2, 4096);
        ProgramSource source(c.rate > 0.0 ? c.rate : 44100.0, 4);
        const auto where = describe(c.rate, std::to_string(c.announcedBlock).c_str(), 2, 2, c.live, false);
        expectClean(host.stream(c.rate > 100000.0 ? 200000 : 30000, varyingBlocks, source), where);
    }
}

TEST(Torture, ReleaseAndPrepareCyclesMidStream)
{
    struct Step
    {
        double rate;
        int block;
        bool release, nonRealtime;
    };
    const Step steps[] = {{48000, 512, true, false},  {44100, 64, false, false},  {96000, 4096, true, true},
                          {192000, 7, false, false},  {22050, 1024, true, false}, {88200, 333, false, true},
                          {48000, 2048, true, false}, {44100, 1, true, false},    {48000, 512, false, false}};
    for (const int mainChannels : {1, 2})
    {
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, mainChannels, 2));
        setPlain(processor, "sidechain", 1.0f);
        StreamHost host(processor, mainChannels, 2, 4096);

        // Some hosts call processBlock before prepareToPlay: the input passes untouched.
        ProgramSource early(48000.0, mainChannels + 2);
        expectClean(host.stream(1024, fixedBlocks(512), early), "before prepare");

        for (int cycle = 0; cycle < 2; ++cycle)
            for (const auto& step : steps)
            {
                const auto where = std::to_string(mainChannels) + " ch, " + std::to_string((int) step.rate) + " Hz, " +
                                   std::to_string(step.block);
                prepareFor(processor, step.rate, step.block, step.nonRealtime);
                ProgramSource source(step.rate, mainChannels + 2, (std::uint32_t) cycle);
                expectClean(host.stream(step.block == 1 ? 2000 : 12000, fixedBlocks(step.block), source), where);
                if (step.release)
                {
                    processor.releaseResources();
                    // And a host that keeps calling processBlock after releasing.
                    expectClean(host.stream(600, fixedBlocks(300), source), where + " after release");
                }
            }
    }
}

TEST(Torture, AutomationFromAnotherThreadWhileAudioRuns)
{
    struct Case
    {
        int main, sidechain;
        bool nonRealtime;
        double rate;
    };
    const Case cases[] = {{2, 2, false, 48000.0}, {1, 1, false, 96000.0}, {2, 0, true, 44100.0}};
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, c.main, c.sidechain));
        prepareFor(processor, c.rate, 512, c.nonRealtime);

        std::atomic<bool> running{true};
        std::atomic<long> writes{0};
        std::thread automation(
            [&]
            {
                std::mt19937 random(7);
                std::uniform_real_distribution<float> unit(0.0f, 1.0f);
                auto& parameters = processor.getParameterTree();
                const char* switches[] = {"live_mode", "sidechain", "bypass", "delta", "sidechain_monitor"};
                const auto& all = parameters.processor.getParameters();
                while (running.load())
                {
                    auto* parameter = random() % 3 == 0
                                          ? parameters.getParameter(switches[random() % std::size(switches)])
                                          : all[(int) (random() % (unsigned) all.size())];
                    parameter->setValueNotifyingHost(unit(random));
                    ++writes;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });

        StreamHost host(processor, c.main, c.sidechain, 4096);
        ProgramSource source(c.rate, c.main + c.sidechain);
        const auto stats = host.stream((std::int64_t)(8.0 * c.rate), varyingBlocks, source);
        running = false;
        automation.join();
        expectClean(stats, describe(c.rate, "varying", c.main, c.sidechain, false, c.nonRealtime));
        EXPECT_GT(writes.load(), 10);
    }
}

TEST(Torture, StateRestoredFromAnotherThreadWhileAudioRuns)
{
    // Blobs from instances with random settings, restored over and over mid-stream.
    std::vector<juce::MemoryBlock> states;
    std::mt19937 random(3);
    for (int i = 0; i < 6; ++i)
    {
        OrvaneAudioProcessor source;
        randomiseParameters(source, random);
        states.emplace_back();
        source.getStateInformation(states.back());
    }

    for (const bool nonRealtime : {false, true})
    {
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, 2, 2));
        prepareFor(processor, 48000.0, 256, nonRealtime);
        std::atomic<bool> running{true};
        std::atomic<int> restores{0};
        std::thread restorer(
            [&]
            {
                juce::MemoryBlock saved;
                for (int i = 0; running.load(); ++i)
                {
                    const auto& state = states[(size_t) i % states.size()];
                    processor.setStateInformation(state.getData(), (int) state.getSize());
                    processor.getStateInformation(saved);
                    ++restores;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        StreamHost host(processor, 2, 2, 4096);
        ProgramSource source(48000.0, 4);
        const auto stats = host.stream(48000 * 6, varyingBlocks, source);
        running = false;
        restorer.join();
        expectClean(stats, nonRealtime ? "offline" : "realtime");
        EXPECT_GT(restores.load(), 5);
    }
}

TEST(Torture, SwitchingBetweenRealtimeAndOfflineMidStream)
{
    // A host starting and ending an offline bounce without re-preparing: the analysis moves between
    // the worker thread and the calling thread with samples still queued.
    OrvaneAudioProcessor processor;
    ASSERT_TRUE(setLayout(processor, 2, 0));
    setPlain(processor, "depth", 90.0f);
    prepareFor(processor, 48000.0, 4096, false);
    StreamHost host(processor, 2, 0, 4096);
    ProgramSource source(48000.0, 2);
    StreamStats total;
    for (int i = 0; i < 24; ++i)
    {
        processor.setNonRealtime(i % 2 == 1);
        setPlain(processor, "live_mode", (float) (i / 4 % 2));
        total.add(host.stream(4096 * (1 + i % 3), varyingBlocks, source));
    }
    expectClean(total, "realtime/offline switching");
}

TEST(Torture, DestroyedWhileTheWorkerIsBusy)
{
    // The worker is handed a nearly full queue at the heaviest setting (live mode analyses four
    // times as often, 192 kHz is the highest rate), and the instance is destroyed right away.
    int destroyed = 0;
    for (const double rate : {48000.0, 192000.0})
        for (int i = 0; i < 6; ++i)
        {
            auto processor = std::make_unique<OrvaneAudioProcessor>();
            ASSERT_TRUE(setLayout(*processor, 2, 2));
            setPlain(*processor, "live_mode", 1.0f);
            setPlain(*processor, "sidechain", (float) (i % 2));
            prepareFor(*processor, rate, 4096, false);
            StreamHost host(*processor, 2, 2, 4096);
            ProgramSource source(rate, 4, (std::uint32_t) i);
            expectClean(host.stream(4096 * (2 + i), fixedBlocks(4096), source), "before destruction");
            if (i % 3 == 2)
                processor->releaseResources(); // release, then destroy while still busy
            processor.reset();
            ++destroyed;
        }
    EXPECT_EQ(destroyed, 12);
}
