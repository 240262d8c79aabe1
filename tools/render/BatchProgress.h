#pragma once

#include "BatchSummary.h"
#include "RenderReport.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::render
{
// The console side of a batch: one overall progress bar (files done of the total, time left),
// failures printed by name as they happen (also with --quiet: they are errors), and the closing
// line. Jobs report from their own threads; only the thread in showUntilFinished() draws.
class BatchProgress
{
  public:
    // The fraction of the current file one job has rendered.
    class Slot
    {
      public:
        void set(double fraction) { done.store(fraction, std::memory_order_relaxed); }
        double get() const { return done.load(std::memory_order_relaxed); }

      private:
        std::atomic<double> done{0.0};
    };

    BatchProgress(const RenderOptions& options, int totalFiles, int skippedFiles, int jobs);

    Slot& slot(int job) { return *slots[(size_t) job]; }

    // From a job's thread, when a file is rendered or has failed.
    void fileFinished(const juce::String& name, const BatchOutcome& outcome);

    // Draws and prints until `filesToRender` files have finished.
    void showUntilFinished(int filesToRender);

    // "Rendered 38 of 40 files into OUT (1 skipped, 1 failed) in 12.3 s with 2 jobs."
    juce::String closingLine(const BatchPlan& plan, int failedFiles) const;

  private:
    void draw(int finishedNow);

    int totalFiles;
    int skippedFiles;
    int jobCount;
    std::vector<std::unique_ptr<Slot>> slots;
    ProgressBar bar;
    double startMs;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::String> failureLines; // waiting to be printed
    int finished = 0;
};
} // namespace orvane::render
