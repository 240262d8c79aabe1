/*
 * Runs generated audio through the whole processor and compares the result with the input shifted
 * by the latency, or with values the test works out itself. A host keeps its delay line, ramps and
 * detector count from one process call to the next, so the order of calls within a test matters.
 * Parameters set before prepare hold from the first sample; those changed after it take effect in
 * a later block, some through a ramp. Tests that need a known output set depth to 0 or mix to 0,
 * so the detector cannot alter the signal.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane::test;

namespace
{
constexpr double fs = 48000.0;
// A count of samples, not a time: MonoAndOddBlockSizes expects the same 2048 at 44100 Hz.
constexpr int latency = 2048;

// With the detector idle the wet path is the dry path; every mode must then give the delayed input.
void expectDelayedCopy(const Channels& in, const Channels& out, int delay, size_t skip = 0, float tolerance = 1e-6f)
{
    for (size_t c = 0; c < in.size(); ++c)
    {
        // The first offset belongs to out, the second to in. With delay 2048 and skip 0, out[2048]
        // is held against in[0].
        EXPECT_LE(maxAbsDifference(out[c], in[c], (size_t) delay + skip, skip), tolerance) << "channel " << c;
        // The second bound covers an output shorter than the delay. With delay 0 the loop does not
        // run, so live mode can use this helper too.
        for (int i = 0; i < delay && i < (int) out[c].size(); ++i)
            ASSERT_EQ(out[c][(size_t) i], 0.0f) << "latency line must start silent";
    }
}
} // namespace

TEST(AudioPath, LayoutsAcceptedAndRefused)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output, sidechain;
        bool accepted;
    };
    // Main input and output must have the same width, mono or stereo. The sidechain may be off,
    // mono or stereo whatever the main width is, but three channels are refused.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), Set::disabled(), true},
        {Set::mono(), Set::mono(), Set::disabled(), true},
        {Set::stereo(), Set::stereo(), Set::mono(), true},
        {Set::mono(), Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), Set::disabled(), false},
        {Set::stereo(), Set::mono(), Set::disabled(), false},
        {Set::create5point1(), Set::create5point1(), Set::disabled(), false},
        {Set::stereo(), Set::stereo(), Set::createLCR(), false},
        {Set::disabled(), Set::stereo(), Set::disabled(), false},
    };
    OrvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        // Order matters: input bus 0 is the main input and bus 1 the sidechain. A disabled
        // sidechain is still added, so the layout keeps two input buses.
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.input.getDescription() << " / " << c.output.getDescription() << " / " << c.sidechain.getDescription();
    }
}

TEST(AudioPath, PassesAudioUnchangedBeforePrepare)
{
    ProcessorHarness host;
    const auto in = noise(2, 1000, 1);
    // No prepare has run, so the expected output has neither delay nor gain change, down to the
    // last bit.
    const auto out = host.process(in);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ(maxAbsDifference(out[c], in[c]), 0.0f);
}

TEST(AudioPath, LatencyFollowsLiveModeAtTheNextBlock)
{
    ProcessorHarness host;
    host.setParameter("depth", 0.0f); // detector idle: the wet path is the dry path
    host.prepare(fs, 512);
    EXPECT_EQ(host.processor.getLatencySamples(), latency);

    host.setParameter("live_mode", 1.0f);
    EXPECT_EQ(host.processor.getLatencySamples(), latency) << "changes only when a block runs";
    host.process(noise(2, 512, 2));
    EXPECT_EQ(host.processor.getLatencySamples(), 0);

    host.setParameter("live_mode", 0.0f);
    // The noise of the live block above must not show up here: expectDelayedCopy wants exact zeros
    // until the first sample of this input arrives.
    const auto in = noise(2, 6000, 3);
    const auto out = host.process(in);
    EXPECT_EQ(host.processor.getLatencySamples(), latency);
    expectDelayedCopy(in, out, latency); // line cleared on the switch: first 2048 samples silent
}

TEST(AudioPath, LiveModeHasNoDelay)
{
    ProcessorHarness host;
    host.setParameter("depth", 0.0f);
    host.setParameter("live_mode", 1.0f);
    host.prepare(fs, 256);
    // Live mode was on before prepare, so the latency is already 0 without a block having run,
    // unlike a switch made after prepare.
    EXPECT_EQ(host.processor.getLatencySamples(), 0);
    const auto in = noise(2, 3000, 4);
    expectDelayedCopy(in, host.process(in, {}, 256), 0);
}

TEST(AudioPath, MonoAndOddBlockSizes)
{
    // 9000 is no multiple of 7, 64 or 4096, so those runs end in a short block. 4096 is also
    // longer than the latency, so one block holds both the silent start and delayed audio.
    for (int block : {1, 7, 64, 4096})
    {
        ProcessorHarness host(1);
        host.setParameter("depth", 0.0f);
        host.prepare(44100.0, block);
        const auto in = noise(1, 9000, 5);
        expectDelayedCopy(in, host.process(in, {}, block), latency);
    }
}

TEST(AudioPath, BypassIsSampleExactAfterItsRamp)
{
    ProcessorHarness host;
    host.prepare(fs, 512);
    // Bypass has to undo both of these: a leftover gain of -12 dB or a 30 % mix would show in the
    // comparison below.
    host.setParameter("output", -12.0f);
    host.setParameter("mix", 30.0f);
    host.process(noise(2, 4096, 6));

    host.setParameter("bypass", 1.0f);
    const auto in = noise(2, 8192, 7);
    const auto out = host.process(in);
    // 0.012 * 48000 gives 576 samples, so the comparison starts at out[2624] against in[576].
    const size_t ramp = (size_t) std::floor(0.012 * fs);
    // The delayed dry signal: the first 2048 samples come from the previous call's input.
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LE(maxAbsDifference(out[c], in[c], latency + ramp, ramp), 1e-7f);
    EXPECT_EQ(host.processor.getLatencySamples(), latency) << "latency holds while bypassed";
}

TEST(AudioPath, OutputGainAndMixRampInWithoutJumps)
{
    ProcessorHarness host;
    // Without the delay and with a constant input, output sample i shows the gain at sample i
    // directly.
    host.setParameter("live_mode", 1.0f);
    host.prepare(fs, 512);
    const auto constant = Channels(2, std::vector<float>(4096, 0.5f));
    // Settles the processor at the old gain, so the ramp starts with the next call and not with
    // prepare.
    host.process(constant);
    host.setParameter("output", -24.0f);
    const auto out = host.process(constant);
    // 10^(-24/20) is about 0.0631, so the target is about 0.0315.
    const float target = 0.5f * std::pow(10.0f, -24.0f / 20.0f);
    // 0.02 * 48000 gives 960 samples; the target must be reached at index 959, the last one of the
    // ramp.
    const size_t ramp = (size_t) std::floor(0.02 * fs);
    for (size_t i = 1; i < ramp; ++i)
        ASSERT_LE(out[0][i], out[0][i - 1]) << "gain falls monotonically";
    EXPECT_NEAR(out[0][ramp - 1], target, 1e-6f);
    EXPECT_NEAR(out[0][4000], target, 1e-7f);
}

TEST(AudioPath, OutputGainFloorIsSilence)
{
    // The plain formula 10^(dB/20) would give 0.00001 at -100 dB. The function returns exact zero
    // from there down, while -99.9 dB still passes some signal.
    EXPECT_EQ(orvane::outputGainForDb(-100.0f), 0.0f);
    EXPECT_EQ(orvane::outputGainForDb(-140.0f), 0.0f);
    EXPECT_GT(orvane::outputGainForDb(-99.9f), 0.0f);
    EXPECT_NEAR(orvane::outputGainForDb(-6.0f), 0.501187f, 1e-6f);
}

TEST(AudioPath, MixZeroGivesDelayedInputAndDeltaIsTheRemovedPart)
{
    const auto in = noise(2, 12000, 8);
    // Each render gets a fresh host with the same input and depth, so the four results differ by
    // mix and delta alone and can be compared sample by sample.
    const auto render = [&in](float mix, bool delta)
    {
        ProcessorHarness host;
        host.setParameter("mix", mix);
        host.setParameter("delta", delta ? 1.0f : 0.0f);
        host.setParameter("depth", 80.0f);
        host.prepare(fs, 512);
        return host.process(in);
    };
    const auto dryOnly = render(0.0f, false);
    const auto wet = render(100.0f, false);
    const auto removedAtMixZero = render(0.0f, true);
    const auto removedAtFullMix = render(100.0f, true);
    expectDelayedCopy(in, dryOnly, latency);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(maxAbsDifference(removedAtMixZero[c], removedAtFullMix[c]), 0.0f) << "delta ignores mix";
        // Delta is the delayed input minus the wet signal, so the two must add up to the input
        // again. The loop starts at the latency because i - latency would wrap below zero before
        // it.
        for (size_t i = latency; i < in[c].size(); ++i)
            ASSERT_NEAR(wet[c][i] + removedAtFullMix[c][i], in[c][i - latency], 1e-5f);
    }
}

TEST(AudioPath, SidechainMonitorPlaysTheFilteredKey)
{
    const int n = 4000;
    const auto in = noise(2, n, 9);
    const auto key = noise(2, n, 10, 0.5f);
    const float hp = 200.0f, lp = 5000.0f;

    ProcessorHarness host(2, 2);
    host.setParameter("depth", 0.0f);
    host.setParameter("sidechain_monitor", 1.0f);
    host.setParameter("sidechain_hpf", hp);
    host.setParameter("sidechain_lpf", lp);
    host.prepare(fs, 512);
    expectDelayedCopy(in, host.process(in, key), latency); // monitor alone does nothing

    ProcessorHarness monitored(1, 2); // mono input: the key's two channels are averaged
    monitored.setParameter("sidechain_monitor", 1.0f);
    // The key is heard when this switch is on together with the monitor; the host above had the
    // monitor alone.
    monitored.setParameter("sidechain", 1.0f);
    monitored.setParameter("sidechain_hpf", hp);
    monitored.setParameter("sidechain_lpf", lp);
    monitored.prepare(fs, 512);
    const auto out = monitored.process({in[0]}, key);

    // A reference filter written out here. For 200 Hz rc is about 0.000796 s and dt 0.0000208 s,
    // so aH is about 0.974; for 5000 Hz aL is about 0.480.
    const double rc = 1.0 / (2.0 * M_PI * hp), dt = 1.0 / fs;
    const float aH = (float) (rc / (rc + dt));
    const float aL = (float) (1.0 - std::exp(-2.0 * M_PI * lp / fs));
    // Both filters start from zero, as the engine's must after prepare, or the first samples would
    // differ.
    float lpState = 0, hpState = 0, lpPrev = 0;
    for (int i = 0; i < n; ++i)
    {
        const float s = (key[0][(size_t) i] + key[1][(size_t) i]) / 2.0f;
        lpState += (s - lpState) * aL;
        // The high pass works on the change of the low pass output, so lpPrev may be updated only
        // after this line. Updated earlier, the difference would be 0 and hpState would stay 0.
        hpState = aH * (hpState + lpState - lpPrev);
        lpPrev = lpState;
        // Compared without a shift although live mode is off: the monitored key does not go
        // through the 2048-sample delay.
        ASSERT_NEAR(out[0][(size_t) i], hpState, 1e-5f) << "sample " << i;
    }
}

TEST(AudioPath, SidechainLowPassIsRaisedAboveTheHighPass)
{
    ProcessorHarness host(2, 2);
    host.setParameter("sidechain_hpf", 1000.0f);
    host.setParameter("sidechain_lpf", 100.0f);
    host.prepare(fs, 512);
    host.process(noise(2, 512, 11));
    const auto& engine = host.processor.getEngine();
    // The low pass was set to 100 Hz, below the high pass at 1000 Hz, and is expected at 1010 Hz,
    // a coefficient of about 0.124. The high pass keeps its own setting, about 0.884.
    EXPECT_NEAR(engine.sidechainLowPassCoefficient, 1.0 - std::exp(-2.0 * M_PI * 1010.0 / fs), 1e-6);
    const double rc = 1.0 / (2.0 * M_PI * 1000.0);
    EXPECT_NEAR(engine.sidechainHighPassCoefficient, rc / (rc + 1.0 / fs), 1e-6);
}

TEST(AudioPath, NonFiniteInputNeverReachesTheHostAndTheSignalRecovers)
{
    auto poisoned = noise(2, 4096, 12);
    poisoned[0][100] = NAN;
    poisoned[1][200] = INFINITY;
    poisoned[0][300] = -INFINITY;
    const auto clean = noise(2, 8192, 13);

    for (const float depth : {0.0f, 100.0f})
    {
        for (const bool live : {false, true})
        {
            ProcessorHarness host;
            host.setParameter("depth", depth);
            host.setParameter("live_mode", live ? 1.0f : 0.0f);
            host.prepare(fs, 512);
            for (const auto& channel : host.process(poisoned))
                for (float x : channel)
                    ASSERT_TRUE(std::isfinite(x));
            // Without live mode the second half of the poisoned block is still in the delay line
            // and comes out first, so clean[0] is expected at out[2048].
            const auto out = host.process(clean);
            for (const auto& channel : out)
                for (float x : channel)
                    ASSERT_TRUE(std::isfinite(x)) << "depth " << depth << " live " << live;
            // At depth 100 the detector may change the audio, so only finite output is asked for.
            // At depth 0 the exact result is known, which also shows that no bad value stayed in
            // the signal path.
            if (depth == 0.0f)
            {
                for (size_t c = 0; c < 2; ++c)
                    EXPECT_LE(maxAbsDifference(out[c], clean[c], live ? 0 : latency, 0), 1e-6f);
            }
        }
    }
}

TEST(AudioPath, HugeInputIsLimited)
{
    ProcessorHarness host;
    host.setParameter("live_mode", 1.0f);
    host.prepare(fs, 512);
    const auto out = host.process(Channels(2, std::vector<float>(2048, 1.0e6f)));
    // 32 is about 30 dB above full scale, far under the 1000000 that goes in.
    for (const auto& channel : out)
        for (float x : channel)
            ASSERT_LE(std::abs(x), 32.0f);
}

TEST(AudioPath, DetectorRestsAfterFiftyMillisecondsOfSilence)
{
    ProcessorHarness host;
    host.prepare(fs, 512);
    auto& engine = host.processor.getEngine();
    host.process(noise(2, 1024, 14));
    const auto fedBefore = engine.samplesPushed;
    host.process(Channels(2, std::vector<float>(20000, 0.0f)));
    // 0.05 * 48000 gives 2400. The floor of 256 samples takes over at rates below 5120 Hz.
    const auto limit = (std::uint64_t) std::max<long>(std::lround(0.05 * fs), 256);
    // The 2400th silent sample brings the count to the limit and is not fed, so 2399 of the 20000
    // are. The counter goes up once per sample, not once per channel.
    EXPECT_EQ(engine.samplesPushed - fedBefore, limit - 1) << "fed while count < limit";
    host.process(noise(2, 100, 15));
    EXPECT_EQ(engine.samplesPushed - fedBefore, limit - 1 + 100) << "a louder sample feeds again";
}

TEST(AudioPath, DetectorRestsWhenBypassedOrAtZeroDepthButNotInDelta)
{
    struct Case
    {
        const char* id;
        float value;
        bool fed;
    };
    // 6000 silent samples are well past the 2400 after which the detector rests, so a full count
    // also shows that delta and sidechain keep it fed through silence.
    const Case cases[] = {
        {"bypass", 1.0f, false}, {"depth", 0.0f, false}, {"delta", 1.0f, true}, {"sidechain", 1.0f, true}};
    for (const auto& c : cases)
    {
        ProcessorHarness host;
        host.setParameter(c.id, c.value);
        host.prepare(fs, 512);
        host.process(Channels(2, std::vector<float>(6000, 0.0f)));
        // The two checks together allow exactly 6000 or exactly 0; a partial count such as 2399
        // fails in either kind of case.
        EXPECT_EQ(host.processor.getEngine().samplesPushed == 6000, c.fed) << c.id;
        EXPECT_EQ(host.processor.getEngine().samplesPushed == 0, !c.fed) << c.id;
    }
}

TEST(AudioPath, FirstBlockAfterPrepareStartsAtTheSettings)
{
    ProcessorHarness host;
    host.setParameter("live_mode", 1.0f);
    host.setParameter("output", -6.0f);
    host.setParameter("mix", 0.0f);
    host.prepare(fs, 512);
    const auto in = Channels(2, std::vector<float>(512, 0.5f));
    const auto out = host.process(in);
    // The expected value is about 0.2506. A gain ramp starting at 0 dB would give a first sample
    // near 0.5.
    EXPECT_NEAR(out[0][0], 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-6f) << "no fade-in from 0 dB";

    ProcessorHarness bypassed;
    bypassed.setParameter("bypass", 1.0f);
    bypassed.setParameter("live_mode", 1.0f);
    bypassed.setParameter("output", -12.0f);
    bypassed.prepare(fs, 512);
    // With the output at -12 dB, a first sample not yet bypassed would be about 0.126 instead of
    // 0.5.
    EXPECT_EQ(bypassed.process(in)[1][0], 0.5f) << "bypass holds from the first sample";
}
