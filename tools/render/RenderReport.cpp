/*
 * Produces the text a render shows its user: single lines and warnings, a progress bar on stderr,
 * and a closing paragraph built from a RenderSummary. ProgressBar remembers what it drew last,
 * both to skip needless redraws and to know how much to erase. printLine knows nothing of the bar,
 * so finish() has to run before other text goes to the same terminal.
 */
#include "RenderReport.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace orvane::render
{
namespace
{
constexpr int barWidth = 40;
constexpr double redrawIntervalMs = 100.0;

juce::String channelsText(int channels)
{
    // Any count other than 1 reads as stereo.
    return channels == 1 ? "mono" : "stereo";
}

juce::String secondsText(double seconds)
{
    // Two decimals below ten seconds, one from there on: "9.50 s", "75.0 s".
    return juce::String(seconds, seconds < 10.0 ? 2 : 1) + " s";
}

juce::String formatText(const AudioOutputFile& output)
{
    // Ends in a space because the kind name is appended directly.
    return juce::String(output.bitDepth()) + "-bit " + (output.isFloat() ? "float " : "");
}
} // namespace

void printLine(std::FILE* stream, const juce::String& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a file name prints
    // as it is.
    std::fprintf(stream, "%s\n", text.toRawUTF8());
    std::fflush(stream);
}

void warn(const RenderOptions& options, const juce::String& text)
{
    if (!options.quiet)
        printLine(stderr, "orvane-render: warning: " + text);
}

ProgressBar::ProgressBar(bool shouldDraw) : enabled(shouldDraw) {}

ProgressBar::~ProgressBar()
{
    // Also clears the bar when an exception unwinds past it.
    finish();
}

bool ProgressBar::stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

void ProgressBar::update(double fractionDone, const juce::String& detail)
{
    if (!enabled)
        return;
    // Truncated, not rounded: 0.999 shows 99, and 100 appears only once the fraction reaches 1.
    const int percent = juce::jlimit(0, 100, static_cast<int>(fractionDone * 100.0));
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A call dropped by the time limit leaves the remembered values alone, so a later call still
    // sees the change and draws it.
    if ((percent == lastPercent && detail == lastDetail) || (percent < 100 && now - lastDrawMs < redrawIntervalMs))
        return;
    lastPercent = percent;
    lastDetail = detail;
    lastDrawMs = now;

    // Integer division rounds down: 57 % fills 57 * 40 / 100 = 22 cells and leaves 18 dots.
    const int filled = percent * barWidth / 100;
    auto line = "orvane-render [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(barWidth - filled), '.') + "] " +
                juce::String(percent).paddedLeft(' ', 3).toStdString() + "%";
    if (detail.isNotEmpty())
        line += "  " + detail.toStdString();
    // Pad over a longer line drawn before, so no stale characters remain at its end.
    const size_t width = line.size();
    line.resize(std::max(width, drawnWidth), ' ');
    // Stores the length without padding. After an 80-character line, one of 70 is padded by 10 and
    // stored as 70, since the rest of the row is now blank.
    drawnWidth = width;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::finish()
{
    if (!drawn)
        return;
    // Overwrites the row with spaces, then returns the cursor to its start. A second call does
    // nothing, because drawn is cleared below.
    std::fprintf(stderr, "\r%s\r", std::string(drawnWidth, ' ').c_str());
    std::fflush(stderr);
    drawn = false;
    drawnWidth = 0;
    // Lets a later update() with the same percentage and detail count as a change.
    lastPercent = -1;
}

juce::String decibelsText(float peak)
{
    // The negated test catches zero, negative and NaN peaks, none of which has a usable logarithm.
    // A peak of 0.5 gives -6.0 dBFS.
    if (!(peak > 0.0f))
        return "-inf dBFS";
    return juce::String(20.0 * std::log10(static_cast<double>(peak)), 1) + " dBFS";
}

juce::String describeRender(const RenderSummary& summary)
{
    const auto& input = summary.input;
    const auto& options = summary.options;
    const auto& result = summary.result;
    const double audioSeconds = static_cast<double>(input.lengthInSamples()) / input.sampleRate();

    juce::String text;
    text << "Rendered " << input.file.getFullPathName() << " (" << kindName(input.kind) << ", "
         << channelsText(input.channels()) << ", " << juce::String(input.sampleRate(), 0) << " Hz, "
         << secondsText(audioSeconds) << ") to " << summary.output.target().getFullPathName() << " ("
         << formatText(summary.output) << kindName(summary.output.fileKind()) << ")";

    juce::StringArray settings = summary.changedParameters;
    if (summary.sidechainKey != nullptr)
        settings.add("sidechain key " + summary.sidechainKey->file.getFileName() + " (" +
                     channelsText(summary.sidechainKey->channels()) + ")");
    // Compared with a default-constructed RenderOptions, so the default is stated in one place
    // only.
    if (options.blockSize != RenderOptions().blockSize)
        settings.add("block " + juce::String(options.blockSize));
    if (options.preRollSeconds > 0.0)
        settings.add("pre-roll " + juce::String(options.preRollSeconds) + " s");
    text << (settings.isEmpty() ? " with default settings" : " with " + settings.joinIntoString(", ")) << ". ";

    text << "Latency " << result.latencySamples << " samples, "
         << (options.compensateLatency ? "compensated (output aligned with the input)" : "not compensated") << ". ";

    // CPU time per second of audio: 1.5 s for a 60 s file gives 0.025, or 40.0x real time. Empty
    // audio gives 0, and the inverse is then left out to avoid dividing by zero.
    const double factor = audioSeconds > 0.0 ? result.cpuSeconds / audioSeconds : 0.0;
    text << "Took " << juce::String(result.cpuSeconds, 2) << " s CPU (" << juce::String(result.wallSeconds, 2)
         << " s elapsed), real-time factor " << juce::String(factor, 3);
    if (factor > 0.0)
        text << " (" << juce::String(1.0 / factor, 1) << "x real time)";
    text << ". Peak in " << decibelsText(result.inputPeak) << ", out " << decibelsText(result.outputPeak) << ".";

    // Float files keep peaks above 1, so only integer formats get this note; a peak of exactly 1
    // does not trigger it.
    if (!summary.output.isFloat() && result.outputPeak > 1.0f)
        text << " The output exceeds 0 dBFS and was clipped in the " << juce::String(summary.output.bitDepth())
             << "-bit file.";
    // Zero frames are still reported; only a negative count means no trace.
    if (summary.traceFrames >= 0)
        text << " Trace: " << juce::String(summary.traceFrames) << " analysis frames in "
             << resolvePath(options.tracePath).getFullPathName() << ".";
    if (summary.report != nullptr)
        text << " Report: " << juce::String(summary.report->publicationsSeen()) << " reduction maps drawn in "
             << summary.report->target().getFullPathName() << ".";
    return text;
}
} // namespace orvane::render
