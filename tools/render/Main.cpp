// orvane-render: renders a WAV or AIFF file through the Orvane processor offline.

#include "AudioFiles.h"
#include "DemoSignal.h"
#include "OfflineRender.h"
#include "ParameterAssignments.h"
#include "PresetOptions.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "CutTally.h"
#include "TraceWriter.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <optional>

namespace orvane::render
{
namespace
{
constexpr const char* demoInputName = "orvane-demo-in.wav";
constexpr const char* demoOutputName = "orvane-demo-out.wav";
constexpr const char* demoReportName = "orvane-demo-report.png";

void printLine(std::FILE* stream, const juce::String& text)
{
    std::fprintf(stream, "%s\n", text.toRawUTF8());
    std::fflush(stream);
}

void warn(const RenderOptions& options, const juce::String& text)
{
    if (!options.quiet)
        printLine(stderr, "orvane-render: warning: " + text);
}

struct RenderPaths
{
    juce::File input;
    juce::File output;
    std::optional<juce::File> sidechainKey;
    std::optional<juce::File> trace;
    std::optional<juce::File> report;
};

juce::File demoFolder(const RenderOptions& options)
{
    const auto folder =
        options.outDirectory.isEmpty() ? juce::File::getCurrentWorkingDirectory() : resolvePath(options.outDirectory);
    if (!folder.isDirectory() && !folder.createDirectory())
        throw processingError("cannot create folder " + folder.getFullPathName());
    return folder;
}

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
        paths.input = resolvePath(options.inputPath);
        paths.output = resolvePath(options.outputPath);
    }
    if (options.sidechainPath.isNotEmpty())
        paths.sidechainKey = resolvePath(options.sidechainPath);
    if (options.tracePath.isNotEmpty())
        paths.trace = resolvePath(options.tracePath);
    if (options.reportPath.isNotEmpty())
        paths.report = resolvePath(options.reportPath);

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
    for (const auto& [written, role] : {std::pair{paths.trace, juce::String("trace")},
                                        std::pair{paths.report, juce::String("report")}})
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
    return paths;
}

void writeDemoInput(const juce::File& target)
{
    const auto demo = synthesiseDemo();
    AudioOutputFile file(target, FileKind::wav, demoSampleRate, demo.getNumChannels(), 32);
    file.write(demo, 0, demo.getNumSamples());
    file.commit();
}

void checkKeyRate(const std::optional<InputFile>& key, double inputSampleRate)
{
    if (key && key->sampleRate() != inputSampleRate)
        throw processingError("sidechain key " + key->file.getFullPathName() + " is at " +
                              juce::String(key->sampleRate()) + " Hz but the input is at " +
                              juce::String(inputSampleRate) + " Hz; resample the key to match");
}

void warnAboutExtension(const RenderOptions& options, const juce::File& output, FileKind kind)
{
    const bool namedWav = output.hasFileExtension("wav;wave");
    const bool namedAiff = output.hasFileExtension("aif;aiff;aifc");
    if ((kind == FileKind::wav && namedAiff) || (kind == FileKind::aiff && namedWav))
        warn(options, output.getFileName() + " is written as " + kindName(kind) + ", the input's format");
}

int run(const RenderOptions& options)
{
    OrvaneAudioProcessor processor;
    auto& parameters = processor.getParameterTree();
    applyPresetOptions(parameters, options); // --set values go on top of the preset
    applyAssignments(parameters, options.assignments);

    const auto paths = resolvePaths(options);
    std::optional<InputFile> key;
    if (paths.sidechainKey)
        key = openAudioFile(*paths.sidechainKey, "sidechain key");
    if (options.isDemo())
    {
        checkKeyRate(key, demoSampleRate);
        writeDemoInput(paths.input);
    }
    auto input = openAudioFile(paths.input, "input");
    checkKeyRate(key, input.sampleRate());
    if (key && !isAssigned(options.assignments, "sidechain"))
        applyAssignments(parameters, {{"sidechain", "on"}});
    if (!key && parameters.getParameter("sidechain")->getValue() >= 0.5f)
        warn(options, "sidechain is on but no --sidechain key was given, so the detector hears silence");
    warnAboutExtension(options, paths.output, input.kind);

    prepareProcessor(processor, input.channels(), key ? key->channels() : 0, input.sampleRate(), options.blockSize);
    AudioOutputFile output(paths.output, input.kind, input.sampleRate(), input.channels(), options.bitDepth);
    std::optional<TraceWriter> trace;
    if (paths.trace)
        trace.emplace(*paths.trace);
    std::optional<ReductionReport> report;
    if (paths.report)
        report.emplace(*paths.report, input.sampleRate(), input.lengthInSamples(),
                       "Orvane: " + input.file.getFileName());

    CutTally cuts(trace ? &*trace : nullptr);
    ProgressBar progress(!options.quiet && (options.forceProgress || ProgressBar::stderrIsTerminal()));
    const RenderJob job{input,
                        key ? &*key : nullptr,
                        output,
                        options.blockSize,
                        options.compensateLatency,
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
    output.finish();
    output.commit();
    if (trace)
        trace->commit();
    if (report)
        report->commit();

    if (!options.quiet)
    {
        const RenderSummary summary{input,
                                    key ? &*key : nullptr,
                                    output,
                                    options,
                                    result,
                                    describeChangedParameters(parameters),
                                    trace ? trace->framesWritten() : -1,
                                    report ? &*report : nullptr};
        const auto cutsText = cuts.describe(3);
        printLine(stderr, cutsText.isEmpty() ? describeRender(summary) : describeRender(summary) + " " + cutsText);
        if (options.isDemo())
            printLine(stdout, "Demo input:    " + paths.input.getFullPathName() +
                                  "\nDemo rendered: " + paths.output.getFullPathName() +
                                  "\nDemo report:   " + paths.report->getFullPathName());
    }
    return static_cast<int>(ExitCode::success);
}
} // namespace
} // namespace orvane::render

int main(int argc, char* argv[])
{
    using namespace orvane::render;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    try
    {
        const auto options = parseArguments(arguments);
        if (options.showHelp)
        {
            std::fputs(usageText().toRawUTF8(), stdout);
            return static_cast<int>(ExitCode::success);
        }
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        if (options.listPresets)
            return listPresets(options);
        installInterruptCleanup();
        return run(options);
    }
    catch (const RenderError& error)
    {
        std::fprintf(stderr, "orvane-render: %s\n", error.what());
        return static_cast<int>(error.code);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "orvane-render: %s\n", error.what());
        return static_cast<int>(ExitCode::processingError);
    }
}
