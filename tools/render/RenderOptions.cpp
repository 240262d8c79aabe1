/*
 * Turns the command-line words into a RenderOptions. parseArguments walks them once with an
 * ArgumentCursor, which hands an option its value, and the small parse functions check each
 * value's text before it is stored. Malformed input leaves through a usage RenderError. Rules that
 * span several options are checked after the loop, once every word has been read.
 */
#include "RenderOptions.h"

#include "PresetOptions.h"
#include "RenderForms.h"
#include "ResonanceTableFile.h"

#include <cmath>
#include <cstdlib>

namespace orvane::render
{
namespace
{
bool isWholeNumber(const juce::String& text)
{
    // Nine digits at most, so the largest accepted value, 999999999, still fits an int. Signs and
    // spaces are refused too.
    return text.isNotEmpty() && text.length() <= 9 && text.containsOnly("0123456789");
}

int parseWholeNumber(const juce::String& option, const juce::String& text, int minimum, int maximum,
                     const juce::String& unit)
{
    // Text that is no number becomes 0 and is refused by the range check below, so this works only
    // for a minimum of at least 1. With 1 to 64, both "abc" and "65" end in the same error.
    const int value = isWholeNumber(text) ? text.getIntValue() : 0;
    if (value < minimum || value > maximum)
        throw usageError("bad " + option + " '" + text + "': expected a whole number of " + unit + " from " +
                         juce::String(minimum) + " to " + juce::String(maximum));
    return value;
}

int parseBitDepth(const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "16" || word == "24")
        return word.getIntValue();
    // Both spellings mean float; no 32-bit integer depth can be asked for.
    if (word == "32f" || word == "32")
        return 32;
    throw usageError("bad --bits '" + text + "': expected 16, 24 or 32f (32-bit float)");
}

double parsePreRoll(const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    // An empty text never reaches strtod, so end stays null; the test below checks for empty first
    // and does not compare that pointer.
    const double seconds = utf8.empty() ? -1.0 : std::strtod(utf8.c_str(), &end);
    // The number must use up the whole text, so "5s" is refused. The range test is negated because
    // strtod also reads "nan", which fails every comparison and would slip past a plain "less than
    // 0 or above 60".
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || !(seconds >= 0.0 && seconds <= maximumPreRollSeconds))
        throw usageError("bad --pre-roll '" + text + "': expected seconds from 0 to " +
                         juce::String(maximumPreRollSeconds, 0));
    return seconds;
}

FileKind parseFormat(const juce::String& text)
{
    const auto kind = kindForFormatName(text);
    if (!kind)
        throw usageError("bad --format '" + text + "': expected wav, aiff or flac");
    return *kind;
}

juce::String parseResonancesPath(const juce::String& text)
{
    // An empty text passes here so that setOnce reports it as a missing value, not as a bad
    // extension.
    if (text.isNotEmpty() && !resonanceTableFormFor(text))
        throw usageError("bad --resonances '" + text + "': expected a file name ending in .csv or .json");
    return text;
}

ParameterAssignment parseAssignment(const juce::String& text)
{
    // Splits at the first equals sign, so "a=b=c" gives the id "a" and the value "b=c".
    const int equals = text.indexOfChar('=');
    // indexOfChar gives -1 when there is no equals sign; the clamp turns that into an empty id,
    // refused below.
    const auto id = text.substring(0, juce::jmax(equals, 0)).trim();
    if (equals < 0 || id.isEmpty())
        throw usageError("bad --set '" + text + "': expected ID=VALUE, e.g. --set depth=60");
    // Trimmed before the quotes come off, so spaces inside quotes survive. An empty value, as in
    // "depth=", is let through.
    return {id, text.substring(equals + 1).trim().unquoted()};
}

// Reads the options that take a value, as `--name VALUE` or `--name=VALUE`.
class ArgumentCursor
{
  public:
    explicit ArgumentCursor(const juce::StringArray& args) : arguments(args) {}

    bool finished() const { return index >= arguments.size(); }
    juce::String next() { return arguments[index++]; }

    // A value written after an equals sign wins; otherwise the next argument is consumed as it
    // stands, even if it starts with a dash.
    juce::String valueFor(const juce::String& option, const juce::String& inlineValue)
    {
        if (inlineValue.isNotEmpty())
            return inlineValue;
        if (finished())
            throw usageError(option + " needs a value (see --help)");
        return next();
    }

  private:
    // Held by reference, so the array must outlive the cursor.
    const juce::StringArray& arguments;
    int index = 0;
};

// An empty destination means "not given yet". That is why an empty value must be refused: it would
// leave no trace, and a repeat would go unnoticed.
void setOnce(juce::String& destination, const juce::String& value, const juce::String& option)
{
    if (value.isEmpty())
        throw usageError(option + " needs a non-empty value");
    if (destination.isNotEmpty())
        throw usageError(option + " given twice");
    destination = value;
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
        // A lone "-" and everything after "--" count as input names, which lets a file name start
        // with a dash.
        if (optionsEnded || !argument.startsWithChar('-') || argument == "-")
        {
            if (argument.isEmpty())
                throw usageError("empty input file name");
            options.inputPaths.add(argument);
            continue;
        }

        const bool isLong = argument.startsWith("--");
        // Only long options are split at the equals sign; "-o=x" stays whole and ends as an
        // unknown option.
        const auto name = isLong ? argument.upToFirstOccurrenceOf("=", false, false) : argument;
        const auto inlineValue = isLong ? argument.fromFirstOccurrenceOf("=", false, false) : juce::String();
        // Without this check "--output=" would look the same as "--output", and valueFor would
        // swallow the next argument as its value.
        if (isLong && argument.containsChar('=') && inlineValue.isEmpty())
            throw usageError(name + " needs a value (see --help)");
        // Calling this may advance the cursor, so only the branch of an option that takes a value
        // may call it, and only once.
        const auto value = [&] { return cursor.valueFor(name, inlineValue); };
        // Switches test this so that "--recursive=yes" matches no branch and falls through to the
        // unknown-option error.
        const bool isFlag = inlineValue.isEmpty();

        if (argument == "--")
            optionsEnded = true;
        else if (name == "-h" || name == "--help")
            options.showHelp = true;
        else if (name == "-o" || name == "--output")
            setOnce(options.outputPath, value(), name);
        else if (name == "--set")
            options.assignments.push_back(parseAssignment(value()));
        else if (name == "--sidechain")
            setOnce(options.sidechainPath, value(), name);
        else if (name == "--trace")
            setOnce(options.tracePath, value(), name);
        else if (name == "--report")
            setOnce(options.reportPath, value(), name);
        else if (name == "--resonances")
            setOnce(options.resonancesPath, parseResonancesPath(value()), name);
        else if (name == "--preset")
            setOnce(options.presetName, value(), name);
        else if (name == "--preset-file")
            setOnce(options.presetFilePath, value(), name);
        else if (name == "--user-presets")
            setOnce(options.userPresetFolder, value(), name);
        else if (name == "--list-presets" && isFlag)
            options.listPresets = true;
        else if (name == "--out-dir")
            setOnce(options.outDirectory, value(), name);
        else if (name == "--summary")
            setOnce(options.summaryPath, value(), name);
        else if (name == "--block")
            options.blockSize = parseWholeNumber(name, value(), minimumBlockSize, maximumBlockSize, "samples");
        else if (name == "--jobs" || name == "-j")
            options.jobs = parseWholeNumber(name, value(), 1, maximumJobs, "jobs");
        else if (name == "--bits")
            options.bitDepth = parseBitDepth(value());
        else if (name == "--format")
            options.outputFormat = parseFormat(value());
        else if (name == "--pre-roll")
            options.preRollSeconds = parsePreRoll(value());
        else if (name == "--recursive" && isFlag)
            options.recursive = true;
        else if (name == "--overwrite" && isFlag)
            options.overwrite = true;
        else if (name == "--skip-existing" && isFlag)
            options.skipExisting = true;
        else if (name == "--no-latency-compensation" && isFlag)
            options.compensateLatency = false;
        else if (name == "--progress" && isFlag)
            options.forceProgress = true;
        else if ((name == "-q" || name == "--quiet") && isFlag)
            options.quiet = true;
        else
            throw usageError("unknown option '" + argument + "' (see --help)");
    }

    // Help and the preset list are served even when the other options do not fit together, though
    // a malformed option has already thrown in the loop.
    if (!options.showHelp && !options.listPresets)
    {
        // Settles options.batch before the preset options are checked.
        checkCombinations(options);
        checkPresetOptions(options);
    }
    return options;
}
} // namespace orvane::render
