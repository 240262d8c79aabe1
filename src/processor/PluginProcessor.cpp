/*
 * Connects the host to the suppressor engine: bus layouts, latency, settings and the decision when
 * the detector runs. The constructor caches a pointer to each parameter's atomic value, and
 * readSettings turns those into one plain SuppressorSettings. The latency reported to the host
 * comes from that same reading, at construction and again in prepareToPlay. The sidechain
 * coefficients and the silence hold both use engine.sampleRate, so the engine has to be prepared
 * before they are worked out.
 */
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/DetectorMath.h"

#include <cmath>

namespace
{
// About -90 dBFS; shouldFeedDetector counts samples at or below this as silent.
constexpr float quietSampleLevel = 3.0e-5f;

// A layout may hold the main input alone, as under LV2; it then counts as a disabled sidechain
// instead of being indexed out of bounds.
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

// busesFor is static because it runs for the base class, before this object's members exist.
OrvaneAudioProcessor::OrvaneAudioProcessor()
    : juce::AudioProcessor(busesFor(juce::PluginHostType::getPluginLoadedAs())),
      parameters(*this, nullptr, "OrvaneState", orvane::createParameterLayout())
{
    // Must come before readSettings below, which would otherwise see null pointers and return
    // table defaults. Caching also spares later readings the lookup by identifier.
    for (const auto& row : orvane::parameterTable)
        parameterValues[(size_t) row.index] = parameters.getRawParameterValue(row.id);

    // Some hosts (the framework's own VST3 host among them) read the latency while activating,
    // before prepareToPlay runs; they must see the default mode's latency, not 0.
    reportLatency(readSettings().latencySamples);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor() = default;

// Each value is loaded on its own, without locking, so a reading taken while several parameters
// change can mix old and new ones.
orvane::SuppressorSettings OrvaneAudioProcessor::readSettings() const
{
    using orvane::ParameterIndex;
    // A parameter that is missing from the tree reads as its default.
    const auto value = [this](ParameterIndex index)
    {
        const auto* pointer = parameterValues[(size_t) index];
        return pointer != nullptr ? pointer->load(std::memory_order_relaxed) : orvane::parameterRow(index).defaultValue;
    };
    const auto flag = [&value](ParameterIndex index) { return value(index) >= 0.5f; };

    orvane::SuppressorSettings s;
    s.depth = value(ParameterIndex::depth);
    s.sensitivity = value(ParameterIndex::sensitivity);
    s.sharpness = value(ParameterIndex::sharpness);
    s.isolation = value(ParameterIndex::isolation);
    s.maxCutDb = value(ParameterIndex::maxCut);
    s.attackMs = value(ParameterIndex::attack);
    s.releaseMs = value(ParameterIndex::release);
    s.mixPercent = value(ParameterIndex::mix);
    s.outputGainDb = value(ParameterIndex::output);
    s.bypass = flag(ParameterIndex::bypass);
    s.delta = flag(ParameterIndex::delta);
    s.sidechainEnabled = flag(ParameterIndex::sidechain);
    s.liveMode = flag(ParameterIndex::liveMode);
    s.sidechainHighPassHz = value(ParameterIndex::sidechainHpf);
    s.sidechainLowPassHz = value(ParameterIndex::sidechainLpf);
    s.sidechainAmount = value(ParameterIndex::sidechainAmount);
    s.sidechainMonitor = flag(ParameterIndex::sidechainMonitor);
    // A fixed count of samples, whatever the sample rate: 2048 is about 43 ms at 48 kHz.
    s.latencySamples = s.liveMode ? 0 : orvane::latencyPrecisionSamples;

    for (int k = 0; k < orvane::numGuideBands; ++k)
    {
        using orvane::GuideField, orvane::guideParameterIndex;
        auto& guide = s.guides[(size_t) k];
        guide.active = flag(guideParameterIndex(k, GuideField::active));
        const auto shapeIndex = guideParameterIndex(k, GuideField::shape);
        const auto& shapes = orvane::parameterRow(shapeIndex).range;
        // Rounded before the cast, which would cut 2.9999 down to 2. The finite test is needed
        // because casting NaN to int is undefined; such a value becomes shape 0.
        const float shape = std::nearbyint(value(shapeIndex));
        guide.shape = std::isfinite(shape) ? static_cast<int>(orvane::clampf(shape, shapes.start, shapes.end)) : 0;
        guide.frequencyHz = value(guideParameterIndex(k, GuideField::freq));
        guide.gainDb = value(guideParameterIndex(k, GuideField::gain));
        guide.q = value(guideParameterIndex(k, GuideField::q));
    }
    return s;
}

// reportedLatency starts at -1, which no bounded value equals, so the first call goes through even
// for 0. Later calls reach the host only on a change.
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
    // Live mode may have been switched since construction, so the latency is worked out again.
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
    // No up- or downmixing: mono in with stereo out is refused. The sidechain may differ in width
    // from the main buses, or be off.
    if (layout.getMainInputChannelSet() != output)
        return false;
    const auto sidechain = sidechainSetOf(layout);
    return sidechain.size() == 0 || isMonoOrStereo(sidechain);
}

void OrvaneAudioProcessor::updateSidechainFilterCoefficients(const orvane::SuppressorSettings& settings)
{
    const float fs = engine.sampleRate;
    // Keeps the cutoff between 20 Hz and just under half the sample rate: at 48 kHz the top is
    // 23520 Hz.
    const float highPassHz =
        settings.sidechainHighPassHz < 20.0f ? 20.0f : std::min(settings.sidechainHighPassHz, 0.49f * fs);
    // The low-pass stays at least 10 Hz above the high-pass, so crossed settings still leave a
    // band: 100 Hz and 50 Hz give 100 and 110.
    const float lowPassHz = settings.sidechainLowPassHz < highPassHz + 10.0f
                                ? highPassHz + 10.0f
                                : std::min(settings.sidechainLowPassHz, 0.49f * fs);
    // The usual one-pole forms: at 48 kHz a 100 Hz high-pass gives about 0.987 and a 10 kHz
    // low-pass about 0.73.
    const double rc = 1.0 / (juce::MathConstants<double>::twoPi * highPassHz);
    const double dt = 1.0 / std::max(static_cast<double>(fs), 1.0);
    engine.sidechainHighPassCoefficient = static_cast<float>(rc / (rc + dt));
    const double lowPass = 1.0 - std::exp(-juce::MathConstants<double>::twoPi * lowPassHz / fs);
    // The lower bound matters at high rates: 30 Hz at 192 kHz comes to about 0.00098 and is raised
    // to 0.001.
    engine.sidechainLowPassCoefficient = orvane::clampf(static_cast<float>(lowPass), 0.001f, 1.0f);
}

// Call once per sample: it advances engine.silentSampleCount, so extra calls would shorten the
// hold. The order of the tests matters, as sidechain and delta keep the detector fed even when
// bypassed or at zero depth.
bool OrvaneAudioProcessor::shouldFeedDetector(const orvane::SuppressorSettings& settings, float mono)
{
    if (settings.sidechainEnabled || settings.delta)
    {
        engine.silentSampleCount = 0;
        return true;
    }
    // With bankActive set, bypass or zero depth does not stop the feed; the next test then returns
    // true.
    if ((settings.bypass || settings.depth <= 0.001f) && !engine.bankActive)
        return false;
    if (std::abs(mono) > quietSampleLevel || engine.bankActive)
    {
        engine.silentSampleCount = 0;
        return true;
    }
    const int fs = static_cast<int>(engine.sampleRate);
    // Capped at one second of samples so that long silence cannot overflow the counter.
    engine.silentSampleCount = std::min(engine.silentSampleCount + 1, fs);
    // Holds the feed for 50 ms of silence, at least 256 samples. At 48 kHz the limit is 2400: the
    // 2399th silent sample is still fed, the 2400th is not.
    const int limit = std::max(static_cast<int>(std::lround(0.05 * engine.sampleRate)), 256);
    return engine.silentSampleCount < limit;
}

// The caller takes ownership of the editor.
juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new OrvaneAudioProcessorEditor(*this);
}

// Lets the host's own bypass control drive the same parameter that readSettings reads.
juce::AudioProcessorParameter* OrvaneAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter(orvane::parameterId(orvane::ParameterIndex::bypass));
}

// The entry point JUCE's plug-in wrappers call for a new instance, which the caller then owns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
