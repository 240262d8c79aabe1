#pragma once

#include <juce_core/juce_core.h>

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
    juce::String inputPath; // empty: render the built-in demo
    juce::String outputPath;
    juce::String sidechainPath;
    juce::String tracePath;
    juce::String reportPath; // the demo writes one even without --report
    juce::String outDirectory; // demo mode only
    juce::String presetName;       // --preset: "Category/Name" or a unique name
    juce::String presetFilePath;   // --preset-file
    juce::String userPresetFolder; // --user-presets; empty: the editor's user preset folder
    std::vector<ParameterAssignment> assignments;
    int blockSize = 512;
    int bitDepth = 0; // 0: the format's default (32-bit float WAV, 24-bit AIFF)
    bool compensateLatency = true;
    bool quiet = false;
    bool forceProgress = false;
    bool showHelp = false;
    bool listPresets = false;

    bool isDemo() const { return inputPath.isEmpty(); }
};

constexpr int minimumBlockSize = 1;
constexpr int maximumBlockSize = 65536;

// Throws a usage RenderError for anything malformed; file checks come later.
RenderOptions parseArguments(const juce::StringArray& arguments);

juce::String usageText();
} // namespace orvane::render
