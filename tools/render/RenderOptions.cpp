#include "RenderOptions.h"

#include "PresetOptions.h"

namespace orvane::render
{
namespace
{
bool isWholeNumber(const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 9 && text.containsOnly("0123456789");
}

int parseBlockSize(const juce::String& text)
{
    const int value = isWholeNumber(text) ? text.getIntValue() : 0;
    if (value < minimumBlockSize || value > maximumBlockSize)
        throw usageError("bad --block '" + text + "': expected a whole number of samples from " +
                         juce::String(minimumBlockSize) + " to " + juce::String(maximumBlockSize));
    return value;
}

int parseBitDepth(const juce::String& text)
{
    const int value = isWholeNumber(text) ? text.getIntValue() : 0;
    if (value != 16 && value != 24 && value != 32)
        throw usageError("bad --bits '" + text + "': expected 16, 24 or 32");
    return value;
}

ParameterAssignment parseAssignment(const juce::String& text)
{
    const int equals = text.indexOfChar('=');
    const auto id = text.substring(0, juce::jmax(equals, 0)).trim();
    if (equals < 0 || id.isEmpty())
        throw usageError("bad --set '" + text + "': expected ID=VALUE, e.g. --set depth=60");
    return {id, text.substring(equals + 1).trim().unquoted()};
}

// Reads the options that take a value, as `--name VALUE` or `--name=VALUE`.
class ArgumentCursor
{
  public:
    explicit ArgumentCursor(const juce::StringArray& args) : arguments(args) {}

    bool finished() const { return index >= arguments.size(); }
    juce::String next() { return arguments[index++]; }

    juce::String valueFor(const juce::String& option, const juce::String& inlineValue)
    {
        if (inlineValue.isNotEmpty())
            return inlineValue;
        if (finished())
            throw usageError(option + " needs a value (see --help)");
        return next();
    }

  private:
    const juce::StringArray& arguments;
    int index = 0;
};

void setOnce(juce::String& destination, const juce::String& value, const juce::String& option)
{
    if (value.isEmpty())
        throw usageError(option + " needs a non-empty value");
    if (destination.isNotEmpty())
        throw usageError(option + " given twice");
    destination = value;
}

void checkCombinations(const RenderOptions& options)
{
    if (options.isDemo())
    {
        if (options.outputPath.isNotEmpty())
            throw usageError("-o needs an input file (without one, the demo is written to --out-dir)");
        return;
    }
    if (options.outputPath.isEmpty())
        throw usageError("missing -o OUT: where to write the rendered file (see --help)");
    if (options.outDirectory.isNotEmpty())
        throw usageError("--out-dir applies to the demo only; name the output file with -o");
}
} // namespace

RenderOptions parseArguments(const juce::StringArray& arguments)
{
    RenderOptions options;
    ArgumentCursor cursor(arguments);
    bool optionsEnded = false;

    while (!cursor.finished())
    {
        const auto argument = cursor.next();
        if (optionsEnded || !argument.startsWithChar('-') || argument == "-")
        {
            if (options.inputPath.isNotEmpty())
                throw usageError("unexpected argument '" + argument + "': only one input file is rendered at a time");
            if (argument.isEmpty())
                throw usageError("empty input file name");
            options.inputPath = argument;
            continue;
        }

        const bool isLong = argument.startsWith("--");
        const auto name = isLong ? argument.upToFirstOccurrenceOf("=", false, false) : argument;
        const auto inlineValue = isLong ? argument.fromFirstOccurrenceOf("=", false, false) : juce::String();
        if (isLong && argument.containsChar('=') && inlineValue.isEmpty())
            throw usageError(name + " needs a value (see --help)");

        if (argument == "--")
            optionsEnded = true;
        else if (name == "-h" || name == "--help")
            options.showHelp = true;
        else if (name == "-o" || name == "--output")
            setOnce(options.outputPath, cursor.valueFor(name, inlineValue), name);
        else if (name == "--set")
            options.assignments.push_back(parseAssignment(cursor.valueFor(name, inlineValue)));
        else if (name == "--sidechain")
            setOnce(options.sidechainPath, cursor.valueFor(name, inlineValue), name);
        else if (name == "--trace")
            setOnce(options.tracePath, cursor.valueFor(name, inlineValue), name);
        else if (name == "--report")
            setOnce(options.reportPath, cursor.valueFor(name, inlineValue), name);
        else if (name == "--preset")
            setOnce(options.presetName, cursor.valueFor(name, inlineValue), name);
        else if (name == "--preset-file")
            setOnce(options.presetFilePath, cursor.valueFor(name, inlineValue), name);
        else if (name == "--user-presets")
            setOnce(options.userPresetFolder, cursor.valueFor(name, inlineValue), name);
        else if (name == "--list-presets" && inlineValue.isEmpty())
            options.listPresets = true;
        else if (name == "--out-dir")
            setOnce(options.outDirectory, cursor.valueFor(name, inlineValue), name);
        else if (name == "--block")
            options.blockSize = parseBlockSize(cursor.valueFor(name, inlineValue));
        else if (name == "--bits")
            options.bitDepth = parseBitDepth(cursor.valueFor(name, inlineValue));
        else if (name == "--no-latency-compensation" && inlineValue.isEmpty())
            options.compensateLatency = false;
        else if (name == "--progress" && inlineValue.isEmpty())
            options.forceProgress = true;
        else if ((name == "-q" || name == "--quiet") && inlineValue.isEmpty())
            options.quiet = true;
        else
            throw usageError("unknown option '" + argument + "' (see --help)");
    }

    if (!options.showHelp && !options.listPresets)
    {
        checkCombinations(options);
        checkPresetOptions(options);
    }
    return options;
}

juce::String usageText()
{
    return R"(Usage: orvane-render IN -o OUT [options]
       orvane-render [--out-dir DIR] [options]

Renders an audio file through Orvane offline, the way a host bounces a track: the
whole file in blocks, with the analysis running in step with the audio so that two
renders of the same file are identical. IN is a WAV or AIFF file, mono or stereo, at
any sample rate. OUT gets the input's format, channel count and sample rate.

With no input file, a 10 s stereo demo (pink noise with three ringing resonances
under a soft harmonic tone) is synthesised and written with its rendered version as
orvane-demo-in.wav and orvane-demo-out.wav, and its report as orvane-demo-report.png
(or where --report says).

Options:
  -o, --output OUT          where to write the rendered file (required with IN)
  --set ID=VALUE            set a parameter in its own units; repeatable, e.g.
                              --set depth=60 --set live_mode=1 --set guide_2_shape="Low Cut"
                            switches take 0/1, on/off or true/false; choices take a
                            name (any case) or an index. An unknown ID lists them all.
  --sidechain KEY           feed KEY (mono or stereo, IN's sample rate) to the sidechain
                            and switch 'sidechain' on, unless --set sidechain=0 is given;
                            a shorter key is padded with silence
  --trace FILE.csv          write one row per analysis frame: frame, sample, then the
                            frequency, Q and gain targets of the 48 bands
  --report FILE.png         draw a 1280 x 1000 PNG: a time-frequency map of the cut over
                            the whole render (the analyzer's reduction map, 20 Hz to
                            20 kHz, 0 to 18 dB) and the long-term input and output spectra
  --preset NAME             start from a preset exactly as the editor loads it, then
                            apply the --set values: "Category/Name" (e.g.
                            --preset "Vocals/Nasal Control") or a name found only once;
                            factory and user presets alike
  --preset-file FILE        start from a preset file (.orvanepreset) instead
  --list-presets            print every preset as Category/Name and exit: the factory
                            presets in table order, then the user presets
  --user-presets DIR        folder of user presets for --preset and --list-presets
                            (default: the editor's, Orvane/Presets/User in the user's
                            application-data folder)
  --block N                 processing block size in samples, 1 to 65536 (default 512)
  --bits N                  output sample format: 16, 24 or 32 (32 is float, WAV only);
                            default 32-bit float WAV, 24-bit AIFF
  --no-latency-compensation write what a host receives: same length, delayed by the
                            plug-in's latency (2048 samples, 0 with live_mode on). By
                            default the output is aligned with the input.
  --out-dir DIR             folder for the demo's files (default: the current folder)
  --progress                show the progress bar even when stderr is not a terminal
  -q, --quiet               print nothing but errors
  -h, --help                print this help and exit

Files are written to a temporary file beside the target and renamed into place once
complete, so a failed render never leaves a partial file or damages an existing one.

Exit status: 0 on success, 1 when a file cannot be read, processed or written,
2 when the command line is wrong (unknown option or parameter, value out of range,
missing -o, OUT naming the input file, an unknown or ambiguous preset name).
)";
}
} // namespace orvane::render
