#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/DetectorMath.h"

#include <cmath>

namespace
{
// Order in which the live value pointers are looked up.
enum ValueIndex
{
    depthValue, sensitivityValue, sharpnessValue, attackValue, releaseValue, mixValue, outputValue,
    bypassValue, deltaValue, isolationValue, maxCutValue, sidechainValue, liveModeValue,
    sidechainHpfValue, sidechainLpfValue, sidechainAmountValue, sidechainMonitorValue,
    guideActiveValue, // six each, in band order
    guideShapeValue = guideActiveValue + 6,
    guideFreqValue = guideShapeValue + 6,
    guideGainValue = guideFreqValue + 6,
    guideQValue = guideGainValue + 6,
    valueCount = guideQValue + 6
};
static_assert(valueCount == orvane::numParameters);

constexpr const char* fixedValueIds[] = { "depth", "sensitivity", "sharpness", "attack", "release", "mix", "output",
                                          "bypass", "delta", "isolation", "max_cut", "sidechain", "live_mode",
                                          "sidechain_hpf", "sidechain_lpf", "sidechain_amount",
                                          "sidechain_monitor" };

constexpr float quietSampleLevel = 3.0e-5f;

juce::AudioChannelSet sidechainSetOf(const juce::AudioProcessor::BusesLayout& layout)
{
    return layout.inputBuses.size() > 1 ? layout.inputBuses.getReference(1) : juce::AudioChannelSet::disabled();
}

bool isMonoOrStereo(const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

// The framework's LV2 client (7.0.5) declares the ports of a bus that is off by default as optional,
// then copies from every input port without looking whether the host connected it: a host that
// leaves the sidechain unconnected would crash. Loaded as LV2 the plug-in declares no sidechain
// bus, so its ports are the main input and output only; the Sidechain switch then works as with a
// sidechain bus the host gave no channels (the key reads as silence).
juce::AudioProcessor::BusesProperties OrvaneAudioProcessor::busesFor(WrapperType wrapper)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    auto buses = BusesProperties().withInput("Input", stereo, true);
    if (wrapper != wrapperType_LV2)
        buses = buses.withInput("Sidechain", stereo, false);
    return buses.withOutput("Output", stereo, true);
}

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : juce::AudioProcessor(busesFor(juce::PluginHostType::getPluginLoadedAs())),
      parameters(*this, nullptr, "OrvaneState", orvane::createParameterLayout())
{
    int index = 0;
    for (const char* id : fixedValueIds)
        parameterValues[(size_t) index++] = parameters.getRawParameterValue(id);
    for (const char* field : { "active", "shape", "freq", "gain", "q" })
        for (int band = 1; band <= orvane::numGuideBands; ++band)
            parameterValues[(size_t) index++] = parameters.getRawParameterValue(orvane::guideParameterId(band, field));

    // Some hosts (the framework's own VST3 host among them) read the latency while activating,
    // before prepareToPlay runs; they must see the default mode's latency, not 0.
    reportLatency(readSettings().latencySamples);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor() = default;

orvane::SuppressorSettings OrvaneAudioProcessor::readSettings() const
{
    const auto value = [this](int index, float fallback) {
        const auto* pointer = parameterValues[(size_t) index];
        return pointer != nullptr ? pointer->load(std::memory_order_relaxed) : fallback;
    };
    const auto flag = [&value](int index, bool fallback) { return value(index, fallback ? 1.0f : 0.0f) >= 0.5f; };

    orvane::SuppressorSettings s;
    s.depth = value(depthValue, 35.0f);
    s.sensitivity = value(sensitivityValue, 55.0f);
    s.sharpness = value(sharpnessValue, 55.0f);
    s.isolation = value(isolationValue, 58.0f);
    s.maxCutDb = value(maxCutValue, 14.0f);
    s.attackMs = value(attackValue, 8.0f);
    s.releaseMs = value(releaseValue, 160.0f);
    s.mixPercent = value(mixValue, 100.0f);
    s.outputGainDb = value(outputValue, 0.0f);
    s.bypass = flag(bypassValue, false);
    s.delta = flag(deltaValue, false);
    s.sidechainEnabled = flag(sidechainValue, false);
    s.liveMode = flag(liveModeValue, false);
    s.sidechainHighPassHz = value(sidechainHpfValue, 80.0f);
    s.sidechainLowPassHz = value(sidechainLpfValue, 20000.0f);
    s.sidechainAmount = value(sidechainAmountValue, 100.0f);
    s.sidechainMonitor = flag(sidechainMonitorValue, false);
    s.latencySamples = s.liveMode ? 0 : orvane::latencyPrecisionSamples;

    const auto& defaults = orvane::guideBandDefaults();
    for (int k = 0; k < orvane::numGuideBands; ++k)
    {
        auto& guide = s.guides[(size_t) k];
        guide.active = flag(guideActiveValue + k, true);
        const float shape = std::nearbyint(value(guideShapeValue + k, 0.0f));
        guide.shape = std::isfinite(shape) ? static_cast<int>(orvane::clampf(shape, 0.0f, 7.0f)) : 0;
        guide.frequencyHz = value(guideFreqValue + k, defaults[(size_t) k].frequencyHz);
        guide.gainDb = value(guideGainValue + k, 0.0f);
        guide.q = value(guideQValue + k, defaults[(size_t) k].q);
    }
    return s;
}

int OrvaneAudioProcessor::reportLatency(int samples)
{
    const int latency = std::min(std::max(samples, 0), orvane::latencyPrecisionSamples);
    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        setLatencySamples(latency);
    }
    return latency;
}

void OrvaneAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto* inputBus = getBus(true, 0);
    const int inputChannels = inputBus != nullptr ? inputBus->getNumberOfChannels() : 0;
    engine.prepare(sampleRate, maximumExpectedSamplesPerBlock, inputChannels);
    reportLatency(readSettings().latencySamples);
}

void OrvaneAudioProcessor::releaseResources()
{
    engine.reset();
}

bool OrvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto output = layout.getMainOutputChannelSet();
    if (!isMonoOrStereo(output))
        return false;
    if (layout.getMainInputChannelSet() != output)
        return false;
    const auto sidechain = sidechainSetOf(layout);
    return sidechain.size() == 0 || isMonoOrStereo(sidechain);
}

void OrvaneAudioProcessor::updateSidechainFilterCoefficients(const orvane::SuppressorSettings& settings)
{
    const float fs = engine.sampleRate;
    const float highPassHz = settings.sidechainHighPassHz < 20.0f ? 20.0f
                                                                  : std::min(settings.sidechainHighPassHz, 0.49f * fs);
    const float lowPassHz = settings.sidechainLowPassHz < highPassHz + 10.0f
                                ? highPassHz + 10.0f
                                : std::min(settings.sidechainLowPassHz, 0.49f * fs);
    const double rc = 1.0 / (juce::MathConstants<double>::twoPi * highPassHz);
    const double dt = 1.0 / std::max(static_cast<double>(fs), 1.0);
    engine.sidechainHighPassCoefficient = static_cast<float>(rc / (rc + dt));
    const double lowPass = 1.0 - std::exp(-juce::MathConstants<double>::twoPi * lowPassHz / fs);
    engine.sidechainLowPassCoefficient = orvane::clampf(static_cast<float>(lowPass), 0.001f, 1.0f);
}

bool OrvaneAudioProcessor::shouldFeedDetector(const orvane::SuppressorSettings& settings, float mono)
{
    if (settings.sidechainEnabled || settings.delta)
    {
        engine.silentSampleCount = 0;
        return true;
    }
    if ((settings.bypass || settings.depth <= 0.001f) && !engine.bankActive)
        return false;
    if (std::abs(mono) > quietSampleLevel || engine.bankActive)
    {
        engine.silentSampleCount = 0;
        return true;
    }
    const int fs = static_cast<int>(engine.sampleRate);
    engine.silentSampleCount = std::min(engine.silentSampleCount + 1, fs);
    const int limit = std::max(static_cast<int>(std::lround(0.05 * engine.sampleRate)), 256);
    return engine.silentSampleCount < limit;
}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new OrvaneAudioProcessorEditor(*this);
}

juce::AudioProcessorParameter* OrvaneAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter("bypass");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
