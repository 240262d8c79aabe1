#include "OfflineRender.h"

#include <ctime>
#include <optional>

namespace orvane::render
{
namespace
{
juce::AudioChannelSet channelSetFor(int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// A view of `count` consecutive channels of `buffer`, sharing its memory.
juce::AudioBuffer<float> channelView(juce::AudioBuffer<float>& buffer, int firstChannel, int count, int numSamples)
{
    return {buffer.getArrayOfWritePointers() + firstChannel, count, numSamples};
}

float peakOf(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max(peak, buffer.getMagnitude(c, startSample, numSamples));
    return peak;
}

// The calling thread's CPU time: the render runs on it, analysis included, and a batch runs
// several renders in one process at once.
double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

// Passes on the frames completed once the file has begun, with positions counted from the
// file's first sample: the frames of the pre-roll belong to discarded audio.
class FileFramesOnly : public orvane::AnalysisFrameListener
{
  public:
    FileFramesOnly(orvane::AnalysisFrameListener& destination, juce::int64 preRoll)
        : next(destination), preRollSamples(preRoll)
    {
    }

    void analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                const std::array<float, numBands>& q,
                                const std::array<float, numBands>& gainDb) override
    {
        if (streamSamplePosition >= preRollSamples)
            next.analysisFrameCompleted(streamSamplePosition - preRollSamples, frequencyHz, q, gainDb);
    }

  private:
    orvane::AnalysisFrameListener& next;
    juce::int64 preRollSamples;
};
} // namespace

void prepareProcessor(OrvaneAudioProcessor& processor, int channels, int keyChannels, double sampleRate, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channelSetFor(channels));
    layout.inputBuses.add(keyChannels > 0 ? channelSetFor(keyChannels) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add(channelSetFor(channels));
    if (!processor.setBusesLayout(layout))
        throw processingError("the processor refused a " + channelSetFor(channels).getDescription() + " layout" +
                              (keyChannels > 0 ? " with a sidechain key" : ""));

    // Non-realtime: the analysis runs in step with the blocks, so renders repeat exactly.
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

RenderResult renderThroughProcessor(OrvaneAudioProcessor& processor, const RenderJob& job)
{
    const int channels = job.input.channels();
    const int keyChannels = job.sidechainKey != nullptr ? job.sidechainKey->channels() : 0;
    const juce::int64 inputLength = job.input.lengthInSamples();
    const juce::int64 preRoll = std::max<juce::int64>(job.preRollSamples, 0);

    std::optional<FileFramesOnly> fileFrames;
    if (job.frameListener != nullptr)
        fileFrames.emplace(*job.frameListener, preRoll);
    processor.setAnalysisFrameListener(fileFrames ? &*fileFrames : nullptr);
    // The analyzer publishes only while an editor is open; the report stands in for one.
    auto& bridge = processor.getAnalyzerBridge();
    if (job.report != nullptr)
        bridge.editorActive.store(true, std::memory_order_relaxed);
    juce::AudioBuffer<float> block(channels + keyChannels, job.blockSize);
    juce::MidiBuffer midi;

    RenderResult result;
    const double cpuStart = threadCpuSeconds();
    const double wallStart = juce::Time::getMillisecondCounterHiRes();

    // Stream positions: [0, P) pre-roll, [P, P + N) the file, then the latency flush.
    juce::int64 fed = 0;
    juce::int64 streamLength = preRoll + inputLength; // grows by the latency once it is known
    int latency = -1;
    while (fed < streamLength)
    {
        const int numSamples = static_cast<int>(std::min<juce::int64>(job.blockSize, streamLength - fed));
        block.setSize(block.getNumChannels(), numSamples, true, false, true);
        const juce::int64 filePosition = fed - preRoll;

        auto mainChannels = channelView(block, 0, channels, numSamples);
        job.input.read(mainChannels, filePosition, numSamples, "input");
        result.inputPeak = std::max(result.inputPeak, peakOf(mainChannels, 0, numSamples));
        if (job.report != nullptr)
        {
            const auto from = std::max<juce::int64>(filePosition, 0);
            const auto to = std::min<juce::int64>(filePosition + numSamples, inputLength);
            if (to > from)
                job.report->addInput(mainChannels, static_cast<int>(from - filePosition), static_cast<int>(to - from));
        }
        if (keyChannels > 0)
        {
            auto keyView = channelView(block, channels, keyChannels, numSamples);
            job.sidechainKey->read(keyView, filePosition, numSamples, "sidechain key");
        }

        processor.processBlock(block, midi);
        // A fresh view: the one used for reading may still carry its "cleared" flag.
        const auto processed = channelView(block, 0, channels, numSamples);

        if (latency < 0)
        {
            latency = processor.getLatencySamples();
            if (job.compensateLatency)
                streamLength += latency;
        }
        else if (processor.getLatencySamples() != latency)
            throw processingError("the processor changed its latency during the render (" + juce::String(latency) +
                                  " to " + juce::String(processor.getLatencySamples()) + " samples)");

        // Stream position p becomes output sample p - shift; keep what lands inside the input's span.
        const juce::int64 shift = preRoll + (job.compensateLatency ? latency : 0);
        const juce::int64 keepFrom = std::max(fed, shift);
        const juce::int64 keepTo = std::min(fed + numSamples, shift + inputLength);
        if (keepTo > keepFrom)
        {
            const int offset = static_cast<int>(keepFrom - fed);
            const int count = static_cast<int>(keepTo - keepFrom);
            job.output.write(processed, offset, count);
            if (job.report != nullptr)
                job.report->addOutput(processed, offset, count);
            result.outputPeak = std::max(result.outputPeak, peakOf(processed, offset, count));
            result.samplesWritten += count;
        }

        if (job.report != nullptr)
            job.report->blockProcessed(bridge, fed + numSamples - shift);

        fed += numSamples;
        if (job.onProgress)
            job.onProgress(static_cast<double>(fed) / static_cast<double>(streamLength));
    }

    processor.setAnalysisFrameListener(nullptr);
    if (job.report != nullptr)
        bridge.editorActive.store(false, std::memory_order_relaxed);
    result.latencySamples = latency >= 0 ? latency : processor.getLatencySamples();
    result.cpuSeconds = threadCpuSeconds() - cpuStart;
    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    return result;
}
} // namespace orvane::render
