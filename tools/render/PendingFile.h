#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvane::render
{
// Removes registered temporary files when the run is interrupted (Ctrl-C, SIGTERM, SIGHUP). Call it
// before any other thread starts: the interrupts are then taken by one thread of its own.
void installInterruptCleanup();

// Temporary files that may exist at once: every job of a batch writes one.
constexpr int maximumPendingFiles = 128;

// A file being written: a hidden temporary beside the target (created empty at once, and removed
// if the run is interrupted), moved onto the target only by
// commit(), so a failed or interrupted run leaves the target as it was. Safe to use from
// several threads at once (one object per thread).
class PendingFile
{
  public:
    explicit PendingFile(const juce::File& target);
    ~PendingFile();

    const juce::File& temporaryFile() const { return temporary.getFile(); }
    const juce::File& target() const { return targetFile; }
    std::unique_ptr<juce::FileOutputStream> openStream() const;

    // Moves the finished file onto the target. With replaceExisting false an existing target is
    // kept and the commit throws; the check and the move are one step, so a file that appears in
    // the meantime is not replaced either.
    void commit(bool replaceExisting = true);

  private:
    juce::File targetFile;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;
};
} // namespace orvane::render
