/*
 * Processes one host block in place, sample by sample. Each sample is bounded, offered undelayed
 * to the detector and pushed through a delay line; the engine's bands then filter the delayed
 * copy, and the result is mixed with that same dry signal, so both stay aligned in time. Settings
 * are read once per block, and the delay, smoother targets and key filter coefficients are updated
 * from them before the loop starts. Filter states, delay position, coefficient countdown and
 * stream position live in the engine and carry over from block to block.
 */
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float outputLimit = 32.0f;

float sanitisedInput(float x)
{
    // Non-finite input would otherwise poison the filter states and the latency line for good.
    // Finite input beyond the output limit cannot reach the host unclipped anyway; bounding it
    // keeps absurd values (1e30) out of the filter and detector states, which would otherwise
    // still ring with them seconds after the input is sane again.
    return std::isfinite(x) ? std::min(std::max(x, -outputLimit), outputLimit) : 0.0f;
}

float peakToMeterDb(float peak)
{
    // The offset keeps the logarithm finite on silence: a peak of 0 becomes 1e-9, or -180 dB, and
    // is then raised to -120. A NaN fails the comparison below and also reads -120.
    const float p = peak + 1.0e-9f;
    const float db = p > 0.0f ? std::max(20.0f * std::log10(p), -120.0f) : -120.0f;
    return std::min(std::max(db, -120.0f), 12.0f);
}
} // namespace

void OrvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    auto output = getBusBuffer(buffer, false, 0);
    const int inputChannels = getBusCount(true) > 0 ? getBus(true, 0)->getNumberOfChannels() : 0;
    const int outputChannels = output.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    for (int c = inputChannels; c < outputChannels; ++c)
        output.clear(c, 0, numSamples);
    // The clearing above comes first, so a layout without input leaves silence rather than
    // whatever the host buffer held.
    if (numSamples <= 0 || inputChannels <= 0)
        return;
    {
        // Input and output share the host buffer's first channels; processing happens in place.
        auto input = getBusBuffer(buffer, true, 0);
        for (int c = 0; c < std::min(inputChannels, outputChannels); ++c)
            if (input.getReadPointer(c) != output.getReadPointer(c))
                output.copyFrom(c, 0, input, c, 0, numSamples);
    }

    const bool hasSidechainBus =
        getBusCount(true) >= 2 && getBus(true, 1)->isEnabled() && getBus(true, 1)->getNumberOfChannels() > 0;

    const auto settings = readSettings();
    const int latency = reportLatency(settings.latencySamples);

    // By now the input is already in the output buffer, so an unprepared engine passes it through
    // unchanged.
    if (!engine.prepared)
        return;

    const int channelsInUse = std::min(inputChannels, outputChannels);
    const int processedChannels = channelsInUse >= 2 ? 2 : 1;

    // A new delay length starts from an empty line: stored samples belong to the old distance and
    // would be replayed out of place.
    if (engine.delaySamples != latency)
    {
        engine.delaySamples = latency;
        engine.delayWritePos = 0;
        for (auto& line : engine.latencyLine)
            line.fill(0.0f);
    }

    const float mixTarget = std::min(std::max(settings.mixPercent * 0.01f, 0.0f), 1.0f);
    const float gainTarget = orvane::outputGainForDb(settings.outputGainDb);
    const float bypassTarget = settings.bypass ? 1.0f : 0.0f;
    if (!engine.smoothersPrimed)
    {
        // Playback starts at the user's settings: no fade from the defaults after prepare or reset.
        engine.mixSmoother.jumpTo(mixTarget);
        engine.outputGainSmoother.jumpTo(gainTarget);
        engine.bypassSmoother.jumpTo(bypassTarget);
        engine.smoothersPrimed = true;
    }
    engine.mixSmoother.setTarget(mixTarget);
    engine.outputGainSmoother.setTarget(gainTarget);
    engine.bypassSmoother.setTarget(bypassTarget);
    updateSidechainFilterCoefficients(settings);

    engine.setSynchronousAnalysis(isNonRealtime());
    engine.offerSettingsToWorker(settings);
    engine.adoptWorkerTargets(analyzerBridge);

    const float amount = std::min(std::max(settings.sidechainAmount * 0.01f, 0.0f), 1.0f);
    juce::AudioBuffer<float> sidechain;
    int sidechainChannels = 0;
    if (hasSidechainBus && settings.sidechainEnabled)
    {
        sidechain = getBusBuffer(buffer, true, 1);
        sidechainChannels = std::min(sidechain.getNumChannels(), 2);
    }

    std::array<float*, 2> out{};
    for (int c = 0; c < processedChannels; ++c)
        out[(size_t) c] = output.getWritePointer(c);
    std::array<const float*, 2> key{};
    for (int c = 0; c < sidechainChannels; ++c)
        key[(size_t) c] = sidechain.getReadPointer(c);

    std::array<float, 2> inputPeak{}, outputPeak{};
    float keyPeak = 0.0f; // of the filtered key; stays 0 without a key bus or with Sidechain off
    const float highPass = engine.sidechainHighPassCoefficient;
    const float lowPass = engine.sidechainLowPassCoefficient;
    const bool monitorSidechain = settings.sidechainMonitor && settings.sidechainEnabled;
    const std::int64_t blockStart = engine.streamSamplePosition;

    for (int i = 0; i < numSamples; ++i)
    {
        std::array<float, 2> x{};
        float sum = 0.0f;
        for (int c = 0; c < processedChannels; ++c)
        {
            x[(size_t) c] = sanitisedInput(out[(size_t) c][i]);
            inputPeak[(size_t) c] = std::max(inputPeak[(size_t) c], std::abs(x[(size_t) c]));
            sum += x[(size_t) c];
        }

        float sc = 0.0f;
        if (sidechainChannels > 0)
        {
            float s = 0.0f;
            for (int c = 0; c < sidechainChannels; ++c)
                s += sanitisedInput(key[(size_t) c][i]);
            s /= static_cast<float>(sidechainChannels);
            // One-pole low-pass, then a one-pole high-pass driven by the change in the low-pass
            // output. The previous low-pass value must be replaced after the high-pass has used
            // it, or the difference would be zero and the key would fade to nothing.
            engine.sidechainLowPassState += (s - engine.sidechainLowPassState) * lowPass;
            engine.sidechainHighPassState = highPass * (engine.sidechainHighPassState + engine.sidechainLowPassState -
                                                        engine.sidechainLowPassPrevious);
            engine.sidechainLowPassPrevious = engine.sidechainLowPassState;
            sc = engine.sidechainHighPassState;
            keyPeak = std::max(keyPeak, std::abs(sc));
        }

        const float mono = sum / static_cast<float>(processedChannels);
        // Amount blends from the main signal to the key: mono 0.2, key 0.6 and 50 % give 0.4. At
        // 100 % only the key counts, so a missing key gives 0.
        const float detectorSidechain = settings.sidechainEnabled ? mono + (sc - mono) * amount : 0.0f;

        engine.streamSamplePosition = blockStart + i;
        if (shouldFeedDetector(settings, mono))
            engine.pushAnalysisSample(mono, detectorSidechain, settings, analyzerBridge);

        // Fires once per interval whatever the block size. A countdown set to 32 is compared as 32
        // on the next sample and as 1 on the thirty-second, which triggers. Synchronous mode
        // leaves it untouched.
        if (engine.asynchronous && engine.coefficientCountdown-- <= 1)
        {
            engine.coefficientCountdown = orvane::coefficientIntervalSamples;
            engine.adoptWorkerTargets(analyzerBridge);
            engine.updateFilterCoefficients(settings, orvane::coefficientIntervalSamples);
        }

        std::array<float, 2> delayed = x;
        if (latency > 0)
        {
            // Wrapping by mask needs a power-of-two line length; it also turns a negative index
            // into the right one, so 10 - 2048 lands 2038 before the end. Reading precedes
            // writing, so a delay as long as the line still works.
            const int readPos = (engine.delayWritePos - latency) & (orvane::latencyLineSize - 1);
            for (int c = 0; c < processedChannels; ++c)
            {
                auto& line = engine.latencyLine[(size_t) c];
                delayed[(size_t) c] = line[(size_t) readPos];
                line[(size_t) engine.delayWritePos] = x[(size_t) c];
            }
            engine.delayWritePos = (engine.delayWritePos + 1) & (orvane::latencyLineSize - 1);
        }

        const float m = engine.mixSmoother.next();
        const float g = engine.outputGainSmoother.next();
        const float b = engine.bypassSmoother.next();

        std::array<float, 2> wetSignal = delayed;
        if (processedChannels == 2)
            engine.processBandsForStereo(wetSignal[0], wetSignal[1]);
        else
            wetSignal[0] = engine.processBandsForChannel(0, delayed[0]);

        for (int c = 0; c < processedChannels; ++c)
        {
            const float dry = delayed[(size_t) c];
            const float wet = wetSignal[(size_t) c];
            const float removed = dry - wet;
            const float mixed = dry + (wet - dry) * m;
            float y = settings.delta ? removed : mixed;
            if (monitorSidechain)
                y = sc;
            // Gain applies to the processed signal only, and the bypass fade b ends at the delayed
            // dry signal, so bypassing does not shift the audio in time. With dry 0.5, y 0.2, g 2
            // and b 0.25 the result is 0.5 + (0.4 - 0.5) * 0.75 = 0.425.
            y = dry + (y * g - dry) * (1.0f - b);
            outputPeak[(size_t) c] = std::max(outputPeak[(size_t) c], std::abs(y));
            out[(size_t) c][i] = std::min(std::max(y, -outputLimit), outputLimit);
        }
    }
    // The loop leaves the position on the block's last sample; this moves it to the next block's
    // first. Starting at 1000 with 512 samples, it goes from 1511 to 1512.
    engine.streamSamplePosition = blockStart + numSamples;

    if (analyzerBridge.editorActive.load(std::memory_order_relaxed))
    {
        // With one channel, right shows left.
        orvane::MeterSnapshot meters;
        for (int c = 0; c < 2; ++c)
        {
            const int source = std::min(c, processedChannels - 1);
            meters.inputPeakDb[(size_t) c] = peakToMeterDb(inputPeak[(size_t) source]);
            meters.outputPeakDb[(size_t) c] = peakToMeterDb(outputPeak[(size_t) source]);
        }
        meters.gainReductionDb = engine.deepestCurrentCutDb();
        // The editor tells a silent or missing key from one that is there.
        meters.keyPeakDb = peakToMeterDb(keyPeak);
        analyzerBridge.meters.store(meters);
    }
}
