/*
 * Runs one complete offline render, from the options to the files on disk. The options become a
 * configured processor and a set of paths, which are checked against each other before any audio
 * file is opened. The input, and the sidechain key if one is given, then supply the channel counts
 * and sample rate for preparing the processor. The render job sends audio to the output file while
 * the tally, trace and report gather data beside it. Results are finished first and committed
 * afterwards, and the summary is printed last. The demo first writes the input it then renders.
 */
#include "SingleRender.h"

#include "CutTally.h"
#include "DemoSignal.h"
#include "OfflineRender.h"
#include "ParameterAssignments.h"
#include "ProcessorSetup.h"
#include "RenderReport.h"
#include "ResonanceTableFile.h"
#include "TraceWriter.h"

#include <cstdio>
#include <optional>

namespace orvane::render
{
namespace
{
// The demo's input and output names must stay different, because resolvePaths skips its
// input-against-output check for the demo. The usage text repeats these names.
constexpr const char* demoInputName = "orvane-demo-in.wav";
constexpr const char* demoOutputName = "orvane-demo-out.wav";
constexpr const char* demoReportName = "orvane-demo-report.png";

// input and output are set in both modes. An empty optional means there is nothing to open or
// write; report is also filled in when the demo runs without a report path.
struct RenderPaths
{
    juce::File input;
    juce::File output;
    std::optional<juce::File> sidechainKey;
    std::optional<juce::File> trace;
    std::optional<juce::File> report;
    std::optional<juce::File> resonances;
};

juce::File demoFolder(const RenderOptions& options)
{
    auto folder =
        options.outDirectory.isEmpty() ? juce::File::getCurrentWorkingDirectory() : resolvePath(options.outDirectory);
    // createDirectory also makes missing parent folders and returns a juce::Result, for which !
    // means failure.
    if (!folder.isDirectory() && !folder.createDirectory())
        throw processingError("cannot create folder " + folder.getFullPathName());
    return folder;
}

// May create the demo folder, but writes no file, so a usageError from the checks below arrives
// before any audio is read or written.
RenderPaths resolvePaths(const RenderOptions& options)
{
    RenderPaths paths;
    if (options.isDemo())
    {
        const auto folder = demoFolder(options);
        paths.input = folder.getChildFile(demoInputName);
        paths.output = folder.getChildFile(demoOutputName);
        if (options.reportPath.isEmpty())
            paths.report = folder.getChildFile(demoReportName);
    }
    else
    {
        paths.input = resolvePath(options.inputPath());
        paths.output = resolvePath(options.outputPath);
    }
    if (options.sidechainPath.isNotEmpty())
        paths.sidechainKey = resolvePath(options.sidechainPath);
    if (options.tracePath.isNotEmpty())
        paths.trace = resolvePath(options.tracePath);
    if (options.reportPath.isNotEmpty())
        paths.report = resolvePath(options.reportPath);
    if (options.resonancesPath.isNotEmpty())
        paths.resonances = resolvePath(options.resonancesPath);

    // Writing over a file this run reads would destroy it before (or while) it is read.
    const auto refuseOverwrite = [](const juce::File& written, const juce::String& writtenRole, const juce::File& read,
                                    const juce::String& readRole)
    {
        if (isSameFile(written, read))
            throw usageError(writtenRole + " " + written.getFullPathName() + " is the " + readRole +
                             " file; choose another name");
    };
    if (!options.isDemo())
        refuseOverwrite(paths.output, "output", paths.input, "input");
    if (paths.sidechainKey)
        refuseOverwrite(paths.output, "output", *paths.sidechainKey, "sidechain key");
    // Compares each optional output with the input, the audio output and the key. The checks after
    // the loop compare these outputs with each other: trace with report, then resonances with
    // trace and with report.
    for (const auto& [written, role] :
         {std::pair{paths.trace, juce::String("trace")}, std::pair{paths.report, juce::String("report")},
          std::pair{paths.resonances, juce::String("resonance table")}})
    {
        if (!written)
            continue;
        refuseOverwrite(*written, role, paths.input, "input");
        refuseOverwrite(*written, role, paths.output, "output");
        if (paths.sidechainKey)
            refuseOverwrite(*written, role, *paths.sidechainKey, "sidechain key");
    }
    if (paths.trace && paths.report)
        refuseOverwrite(*paths.report, "report", *paths.trace, "trace");
    for (const auto& [other, role] :
         {std::pair{paths.trace, juce::String("trace")}, std::pair{paths.report, juce::String("report")}})
        if (paths.resonances && other)
            refuseOverwrite(*paths.resonances, "resonance table", *other, role);
    return paths;
}

// The commit has to happen before renderOneFile opens the same path as its input.
void writeDemoInput(const juce::File& target)
{
    const auto demo = synthesiseDemo();
    AudioOutputFile file(target, FileKind::wav, demoSampleRate, demo.getNumChannels(), 32);
    file.write(demo, 0, demo.getNumSamples());
    file.commit();
}

// The format the output's extension names; any other name gets the input's format, with a word.
FileKind outputKind(const RenderOptions& options, const juce::File& output, FileKind inputKind)
{
    if (const auto named = kindForFileName(output))
        return *named;
    warn(options, output.getFileName() + " has no .wav, .aiff or .flac extension; it is written as " +
                      kindName(inputKind) + ", the input's format");
    return inputKind;
}
} // namespace

int renderOneFile(const RenderOptions& options)
{
    OrvaneAudioProcessor processor;
    // Comes before resolvePaths, which can create the demo folder: if this call throws, that
    // folder has not been made.
    configureProcessor(processor, options, options.sidechainPath.isNotEmpty());
    const auto paths = resolvePaths(options);

    std::optional<InputFile> key;
    if (paths.sidechainKey)
        key = openAudioFile(*paths.sidechainKey, "sidechain key");
    if (options.isDemo())
    {
        // Tests the key against the rate the demo is going to have, before the demo input is
        // written. The second check below covers both modes with the rate read from the opened
        // input.
        checkKeyRate(key ? &*key : nullptr, demoSampleRate);
        writeDemoInput(paths.input);
    }
    auto input = openAudioFile(paths.input, "input");
    checkKeyRate(key ? &*key : nullptr, input.sampleRate());
    if (!key && sidechainSwitchedOn(processor))
        warn(options, "sidechain is on but no --sidechain key was given, so the detector hears silence");

    // Can only run once the files are open, since channel counts and rate come from them. A key
    // channel count of 0 stands for no sidechain key.
    prepareProcessor(processor, input.channels(), key ? key->channels() : 0, input.sampleRate(), options.blockSize);
    // The kind must be settled before the output is constructed, because the bit depth is chosen
    // from it. The demo's fixed name already ends in .wav, so it skips outputKind and its warning.
    const auto kind = options.isDemo() ? FileKind::wav : outputKind(options, paths.output, input.kind);
    AudioOutputFile output(paths.output, kind, input.sampleRate(), input.channels(),
                           outputBitDepth(kind, options.bitDepth, input.bitDepth(), input.isFloat()));
    std::optional<TraceWriter> trace;
    if (paths.trace)
        trace.emplace(*paths.trace);
    std::optional<ReductionReport> report;
    if (paths.report)
        report.emplace(*paths.report, input.sampleRate(), input.lengthInSamples(),
                       "Orvane: " + input.file.getFileName());
    std::optional<ResonanceTableFile> resonances;
    if (paths.resonances)
        resonances.emplace(*paths.resonances);

    // The job below receives the tally but not the trace, so trace rows can only arrive through
    // this object. It is declared after the trace it points to and is therefore destroyed first.
    CutTally cuts(trace ? &*trace : nullptr);
    // quiet wins over forceProgress: with both set, the bar stays off.
    ProgressBar progress(!options.quiet && (options.forceProgress || ProgressBar::stderrIsTerminal()));
    // Filled by position, so the values must follow the member order of RenderJob. It holds
    // pointers to locals and a lambda that captures progress by reference, so it must not outlive
    // this function.
    const RenderJob job{input,
                        key ? &*key : nullptr,
                        output,
                        options.blockSize,
                        options.compensateLatency,
                        preRollSamples(options, input.sampleRate()),
                        &cuts,
                        report ? &*report : nullptr,
                        [&progress](double fraction) { progress.update(fraction); }};
    const auto result = renderThroughProcessor(processor, job);
    progress.finish();

    // Every file is complete and checked before any replaces anything.
    if (trace)
        trace->finish();
    if (report)
        report->finish();
    // Needs the finished render, since the tally is complete only then. The cast makes the
    // duration a fraction of seconds: 72000 samples at 48000 Hz give 1.5.
    if (resonances)
        resonances->finish(cuts.tally(),
                           {input.file.getFileName(), (double) input.lengthInSamples() / input.sampleRate(),
                            cuts.tally().frameCount()});
    output.finish();
    output.commit();
    // The trace's commit calls its finish again, which returns at once because the stream is
    // already closed.
    if (trace)
        trace->commit();
    if (report)
        report->commit();
    if (resonances)
        resonances->commit();

    if (!options.quiet)
    {
        // A frame count of -1 means no trace was asked for, which keeps it apart from a trace with
        // 0 rows.
        const RenderSummary summary{input,
                                    key ? &*key : nullptr,
                                    output,
                                    options,
                                    result,
                                    describeChangedParameters(processor.getParameterTree()),
                                    trace ? trace->framesWritten() : -1,
                                    report ? &*report : nullptr};
        const auto cutsText = cuts.describe(3);
        printLine(stderr, cutsText.isEmpty() ? describeRender(summary) : describeRender(summary) + " " + cutsText);
        // paths.report can be dereferenced here: in a demo resolvePaths sets it either to the
        // default name or to the given path.
        if (options.isDemo())
            printLine(stdout, "Demo input:    " + paths.input.getFullPathName() +
                                  "\nDemo rendered: " + paths.output.getFullPathName() +
                                  "\nDemo report:   " + paths.report->getFullPathName());
    }
    return static_cast<int>(ExitCode::success);
}
} // namespace orvane::render
