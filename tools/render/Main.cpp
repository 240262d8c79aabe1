// orvane-render: renders WAV, AIFF or FLAC files through the Orvane processor offline, one file
// or a batch.

#include "BatchRender.h"
#include "PendingFile.h"
#include "PresetOptions.h"
#include "RenderOptions.h"
#include "SingleRender.h"

#include <juce_events/juce_events.h>

#include <cstdio>

// Parses the arguments, runs one of the modes and turns the outcome into the exit status. Help
// returns before any JUCE setup, and listing presets takes precedence over rendering.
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
        installInterruptCleanup();
        // Keeps JUCE's message manager alive until the chosen mode has returned; if it throws,
        // this object is destroyed before the handler prints.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        if (options.listPresets)
            return listPresets(options);
        return options.batch ? renderBatch(options) : renderOneFile(options);
    }
    catch (const RenderError& error)
    {
        // A RenderError brings its own exit code; other standard exceptions count as processing
        // errors.
        std::fprintf(stderr, "orvane-render: %s\n", error.what());
        return static_cast<int>(error.code);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "orvane-render: %s\n", error.what());
        return static_cast<int>(ExitCode::processingError);
    }
}
