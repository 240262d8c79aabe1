#pragma once

#include "AudioFormats.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace orvane::render
{
// Process exit status: 2 when the command line itself is wrong, 1 when a named file cannot be
// read, processed or written.
enum class ExitCode
{
    success = 0,
    processingError = 1,
    usageError = 2
};

struct RenderError : std::runtime_error
{
    RenderError(ExitCode exitCode, const juce::String& message)
        : std::runtime_error(message.toStdString()), code(exitCode)
    {
    }

    ExitCode code;
};

inline RenderError usageError(const juce::String& message)
{
    return {ExitCode::usageError, message};
}

inline RenderError processingError(const juce::String& message)
{
    return {ExitCode::processingError, message};
}

// One `--set ID=VALUE`, kept as text until the processor can check it.
struct ParameterAssignment
{
    juce::String id;
    juce::String value;
};

struct RenderOptions
{
    juce::StringArray inputPaths; // empty: render the built-in demo
    juce::String outputPath;      // the output file, or the output folder of a batch
    juce::String sidechainPath;
    juce::String tracePath;
    juce::String reportPath;       // the demo writes one even without --report
    juce::String resonancesPath;   // --resonances FILE.csv or FILE.json
    juce::String outDirectory;     // demo mode only
    juce::String presetName;       // --preset: "Category/Name" or a unique name
    juce::String presetFilePath;   // --preset-file
    juce::String userPresetFolder; // --user-presets; empty: the editor's user preset folder
    juce::String summaryPath;      // --summary FILE.csv (batch)
    std::vector<ParameterAssignment> assignments;
    std::optional<FileKind> outputFormat; // --format (batch); none: each input's own format
    int blockSize = 512;
    int bitDepth = 0; // 0: the input's depth (or the nearest the output format holds); 32 is float
    int jobs = 0;     // 0: one per processor core (batch)
    double preRollSeconds = 0.0;
    bool batch = false; // several inputs, a folder, or -o naming a folder
    bool recursive = false;
    bool overwrite = false;
    bool skipExisting = false;
    bool compensateLatency = true;
    bool quiet = false;
    bool forceProgress = false;
    bool showHelp = false;
    bool listPresets = false;

    bool isDemo() const { return inputPaths.isEmpty(); }
    const juce::String& inputPath() const { return inputPaths.getReference(0); } // the one-file form's input
};

constexpr int minimumBlockSize = 1;
constexpr int maximumBlockSize = 65536;
constexpr int maximumJobs = 64;
constexpr double maximumPreRollSeconds = 60.0;

// Throws a usage RenderError for anything malformed; file checks come later.
RenderOptions parseArguments(const juce::StringArray& arguments);

juce::String usageText();
} // namespace orvane::render
