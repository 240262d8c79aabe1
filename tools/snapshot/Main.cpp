// orvane-snapshot: renders the Orvane editor to a PNG without a display.
//
//   orvane-snapshot [-o FILE.png] [--size WIDTHxHEIGHT] [--signal SECONDS] [--spectrum VIEW] [--set ID=VALUE]...
//
// --signal runs that many seconds of a generated test signal (pink-ish noise with two resonances)
// through the processor while the editor is open, so the meters and the analyzer show something.
// --spectrum picks what the analyzer draws behind its curves: off, input, inputOutput or key.
// --set changes a parameter (plain value, e.g. --set bypass=1 or --set depth=60) before that.

#include "TestSignal.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "presets/EditorSettings.h"
#include "processor/PluginProcessor.h"

#include <cstdio>
#include <memory>

namespace orvane::snapshot
{
namespace
{
struct Options
{
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile("orvane-editor.png");
    int width = 0; // 0: the editor's own opening size
    int height = 0;
    double signalSeconds = 0.0;
    juce::StringPairArray parameterValues;
    SpectrumView spectrumView = defaultSpectrumView;
};

bool parseSize(const juce::String& text, Options& options)
{
    const auto width = text.upToFirstOccurrenceOf("x", false, true);
    const auto height = text.fromFirstOccurrenceOf("x", false, true);
    if (!width.containsOnly("0123456789") || !height.containsOnly("0123456789") || width.isEmpty() || height.isEmpty())
        return false;
    options.width = width.getIntValue();
    options.height = height.getIntValue();
    return juce::isPositiveAndNotGreaterThan(options.width - layout::minimumWidth,
                                             layout::maximumWidth - layout::minimumWidth) &&
           juce::isPositiveAndNotGreaterThan(options.height - layout::minimumHeight,
                                             layout::maximumHeight - layout::minimumHeight);
}

bool parseArguments(const juce::StringArray& args, Options& options, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((arg == "-o" || arg == "--output") && hasValue)
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else if (arg == "--size" && hasValue)
        {
            if (!parseSize(args[++i], options))
            {
                error = "--size wants WIDTHxHEIGHT within 783x621 .. 1739x1379, not " + args[i];
                return false;
            }
        }
        else if (arg == "--spectrum" && hasValue)
            options.spectrumView = spectrumViewFromText(args[++i]);
        else if (arg == "--signal" && hasValue)
        {
            options.signalSeconds = args[++i].getDoubleValue();
            if (options.signalSeconds < 0.0 || options.signalSeconds > 60.0)
            {
                error = "--signal wants 0 to 60 seconds";
                return false;
            }
        }
        else if (arg == "--set" && hasValue && args[i + 1].contains("="))
        {
            const auto& assignment = args[++i];
            options.parameterValues.set(assignment.upToFirstOccurrenceOf("=", false, false).trim(),
                                        assignment.fromFirstOccurrenceOf("=", false, false).trim());
        }
        else
        {
            error = "unknown or incomplete argument " + arg;
            return false;
        }
    }
    return true;
}

// Every timer in the window, as if time passed on the message thread (meters, analyzer, editor).
void tickTimers(juce::Component& component)
{
    if (auto* timer = dynamic_cast<juce::Timer*>(&component))
        timer->timerCallback();
    for (auto* child : component.getChildren())
        tickTimers(*child);
}

void runSignal(OrvaneAudioProcessor& processor, juce::Component& editor, double seconds)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int samplesPerTick = 1968; // one display tick of 41 ms

    processor.setNonRealtime(true); // the analysis runs in step with the blocks
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    const int total = (int) (seconds * sampleRate);
    const auto signal = makeResonantNoise(sampleRate, total);
    const int channels = juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer midi;

    int sinceTick = 0;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin(blockSize, total - start);
        block.setSize(channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < juce::jmin(2, processor.getMainBusNumInputChannels()); ++c)
            block.copyFrom(c, 0, signal, c, start, n);
        processor.processBlock(block, midi);

        for (sinceTick += n; sinceTick >= samplesPerTick; sinceTick -= samplesPerTick)
            tickTimers(editor);
    }
}

bool applyParameters(OrvaneAudioProcessor& processor, const juce::StringPairArray& values, juce::String& error)
{
    for (const auto& id : values.getAllKeys())
    {
        auto* parameter = processor.getParameterTree().getParameter(id);
        if (parameter == nullptr)
        {
            error = "no parameter " + id;
            return false;
        }
        const float plain = values[id].getFloatValue();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }
    return true;
}

int run(const juce::StringArray& args)
{
    Options options;
    juce::String error;
    if (!parseArguments(args, options, error))
    {
        std::fprintf(stderr,
                     "orvane-snapshot: %s\nusage: orvane-snapshot [-o FILE.png] [--size WIDTHxHEIGHT] "
                     "[--signal SECONDS] [--set ID=VALUE]...\n",
                     error.toRawUTF8());
        return 2;
    }

    OrvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.inputBuses.add(juce::AudioChannelSet::disabled());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    processor.setBusesLayout(stereo);
    if (!applyParameters(processor, options.parameterValues, error))
    {
        std::fprintf(stderr, "orvane-snapshot: %s\n", error.toRawUTF8());
        return 2;
    }

    // The editor remembers its size in the user's settings when it closes; a snapshot at another size
    // must not change what the user's own sessions open with, so it gets a scratch folder of its own.
    const auto scratch =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("orvane-snapshot", "", false);
    scratch.createDirectory();
    std::unique_ptr<juce::AudioProcessorEditor> editor =
        std::make_unique<OrvaneAudioProcessorEditor>(processor, scratch);
    if (options.width > 0)
        editor->setSize(options.width, options.height);
    if (auto* analyzer = dynamic_cast<AnalyzerComponent*>(editor->findChildWithID("analyzer")))
        analyzer->setSpectrumView(options.spectrumView);
    if (options.signalSeconds > 0.0)
        runSignal(processor, *editor, options.signalSeconds);

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted(editor.get()); // as a host does before closing the window
    editor.reset();
    processor.releaseResources();
    scratch.deleteRecursively();

    // Written beside the target and renamed over it only when complete: never a half-written picture.
    juce::TemporaryFile temporary(options.output);
    bool written = false;
    {
        juce::FileOutputStream stream(temporary.getFile());
        juce::PNGImageFormat png;
        written = stream.openedOk() && png.writeImageToStream(image, stream);
        if (written)
        {
            stream.flush();
            written = stream.getStatus().wasOk();
        }
    }
    if (!written || !temporary.overwriteTargetFileWithTemporary())
    {
        std::fprintf(stderr, "orvane-snapshot: cannot write %s\n", options.output.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s  %d x %d\n", options.output.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
} // namespace
} // namespace orvane::snapshot

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return orvane::snapshot::run(args);
}
