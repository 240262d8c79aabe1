/*
 * Merges the reports of several rendering threads into one console display. Workers store
 * fractions in their atomic slots and pass finished files to fileFinished, which updates the count
 * and the failure lines under the mutex. The thread in showUntilFinished takes those out under the
 * same mutex, then prints and draws with it released, so a slow console does not hold up
 * rendering.
 */
#include "BatchProgress.h"

#include <chrono>
#include <cmath>

namespace orvane::render
{
namespace
{
constexpr auto redrawInterval = std::chrono::milliseconds(100);

juce::String clockText(double seconds)
{
    // Rounded up, so remaining time does not read 0:00 early: 61.2 gives 1:02, and 3725 gives
    // 1:02:05.
    const int whole = static_cast<int>(std::ceil(seconds));
    const int hours = whole / 3600;
    const auto minutesAndSeconds = juce::String((whole / 60) % 60).paddedLeft('0', hours > 0 ? 2 : 1) + ":" +
                                   juce::String(whole % 60).paddedLeft('0', 2);
    return hours > 0 ? juce::String(hours) + ":" + minutesAndSeconds : minutesAndSeconds;
}
} // namespace

BatchProgress::BatchProgress(const RenderOptions& renderOptions, int total, int skipped, int jobs)
    : totalFiles(total), skippedFiles(skipped), jobCount(jobs), bar(ProgressBar::wanted(renderOptions)),
      startMs(juce::Time::getMillisecondCounterHiRes())
{
    for (int job = 0; job < jobs; ++job)
        slots.push_back(std::make_unique<Slot>());
}

void BatchProgress::fileFinished(const juce::String& name, const BatchOutcome& outcome)
{
    {
        // The count and the failure line change under one lock, so the pass that sees the last
        // file finished also prints its failure.
        const std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        if (outcome.status == BatchOutcome::Status::failed)
            failureLines.push_back("orvane-render: " + name + ": " + outcome.reason);
    }
    changed.notify_one();
}

void BatchProgress::showUntilFinished(int filesToRender)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // Decided before drawing, so the final state is drawn once more before returning. With
        // zero files to render, the first pass is also the last.
        const bool allDone = finished >= filesToRender;
        auto lines = std::move(failureLines);
        failureLines.clear();
        const int finishedNow = finished;
        lock.unlock();

        if (!lines.empty())
            bar.finish(); // the lines go above the bar, which is drawn again below them
        for (const auto& line : lines)
            printLine(stderr, line);
        draw(finishedNow);
        if (allDone)
        {
            bar.finish();
            return;
        }

        lock.lock();
        // Comparing with the count just drawn catches a file that finished while the lock was
        // released. The timeout redraws the bar from the slots when no file finishes.
        changed.wait_for(lock, redrawInterval, [this, finishedNow] { return finished != finishedNow; });
    }
}

void BatchProgress::draw(int finishedNow)
{
    const int done = skippedFiles + finishedNow;
    double inFlight = 0.0;
    if (done < totalFiles)
        for (const auto& slot : slots)
            inFlight += slot->get();
    const int toRender = totalFiles - skippedFiles;
    // Skipped files are left out of the fraction. With 10 files, 2 skipped, 3 finished and two
    // slots at 0.5, it is (3 + 1) / 8 = 0.5, while the text says 5/10. The cap covers the moment
    // when a finished file is counted and its slot still holds its last value.
    const double fraction =
        toRender > 0 ? std::min(1.0, (finishedNow + inFlight) / static_cast<double>(toRender)) : 1.0;

    juce::String detail = juce::String(done) + "/" + juce::String(totalFiles) + " files";
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    // Assumes the rest runs at the average speed so far: 20 s at 0.25 leaves 60 s. The first
    // second is too short to judge by.
    if (fraction > 0.0 && fraction < 1.0 && elapsed >= 1.0)
        detail << ", " << clockText(elapsed * (1.0 - fraction) / fraction) << " left";
    bar.update(fraction, detail);
}

juce::String BatchProgress::closingLine(const BatchPlan& plan, int failedFiles) const
{
    // Holds only if failedFiles leaves skipped items out.
    const int rendered = totalFiles - skippedFiles - failedFiles;
    juce::StringArray notes;
    if (skippedFiles > 0)
        notes.add(juce::String(skippedFiles) + " skipped");
    if (failedFiles > 0)
        notes.add(juce::String(failedFiles) + " failed");
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    return "Rendered " + juce::String(rendered) + " of " + juce::String(totalFiles) +
           (totalFiles == 1 ? " file" : " files") + " into " + plan.outputFolder.getFullPathName() +
           (notes.isEmpty() ? juce::String() : " (" + notes.joinIntoString(", ") + ")") + " in " +
           juce::String(elapsed, 1) + " s with " + juce::String(jobCount) + (jobCount == 1 ? " job." : " jobs.");
}
} // namespace orvane::render
