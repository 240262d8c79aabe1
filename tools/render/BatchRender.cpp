/*
 * Renders a planned batch on several threads and reports the result as an exit code. renderBatch
 * plans first, tries the settings once, then starts jobs that draw item numbers from a shared
 * counter while the calling thread shows progress. A job runs renderItemOrReason, which turns an
 * exception from renderItem into a failed outcome, so the other files carry on. Outcomes sit at
 * the same index as their plan items, and the summary, table and exit code are made from them
 * after the threads are joined.
 */
#include "BatchRender.h"

#include "AudioFiles.h"
#include "BatchPlan.h"
#include "BatchProgress.h"
#include "BatchSummary.h"
#include "OfflineRender.h"
#include "ProcessorSetup.h"
#include "RenderReport.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::render
{
namespace
{
// What every job shares: read-only options, plus the lock that keeps processor set-up and
// tear-down (presets read from disk, the framework's parameter objects) one at a time.
struct BatchContext
{
    // Refers to the caller's object, which must outlive the jobs.
    const RenderOptions& options;
    RenderOptions quietOptions; // set-up per file without announcing the preset again
    // Only the path is shared; renderItem opens a reader of its own, since jobs read the key at
    // different positions at the same time.
    std::optional<juce::File> sidechainKey;
    std::mutex setupMutex;
};

// A processor made, configured and destroyed under the set-up lock; it renders outside it.
class ConfiguredProcessor
{
  public:
    explicit ConfiguredProcessor(BatchContext& batchContext) : context(batchContext)
    {
        const std::lock_guard<std::mutex> lock(context.setupMutex);
        processor = std::make_unique<OrvaneAudioProcessor>();
        configureProcessor(*processor, context.quietOptions, context.sidechainKey.has_value());
    }

    ~ConfiguredProcessor()
    {
        const std::lock_guard<std::mutex> lock(context.setupMutex);
        // Reset by hand because members are destroyed after the destructor's body, when the lock
        // is already released.
        processor.reset();
    }

    OrvaneAudioProcessor& get() { return *processor; }

  private:
    BatchContext& context;
    std::unique_ptr<OrvaneAudioProcessor> processor;
};

void createOutputFolder(BatchContext& context, const juce::File& output)
{
    // Keeps two jobs from creating the same folder at once. The mutex is not recursive, so this
    // must not be called by a thread that already holds it.
    const std::lock_guard<std::mutex> lock(context.setupMutex);
    const auto result = output.getParentDirectory().createDirectory();
    if (result.failed())
        throw processingError("cannot create folder " + output.getParentDirectory().getFullPathName() + ": " +
                              result.getErrorMessage());
}

BatchOutcome renderItem(BatchContext& context, const BatchItem& item, BatchProgress::Slot& progress)
{
    const auto& options = context.options;
    BatchOutcome outcome;
    // Declared first and therefore destroyed last, after the output and the readers.
    ConfiguredProcessor processor(context);
    auto input = openAudioFile(item.input, "input");
    std::optional<InputFile> key;
    if (context.sidechainKey)
        key = openAudioFile(*context.sidechainKey, "sidechain key");
    checkKeyRate(key ? &*key : nullptr, input.sampleRate());
    // Comes after the inputs are opened and the key's rate is checked, so an item that fails there
    // leaves no empty folder behind.
    createOutputFolder(context, item.output);

    prepareProcessor(processor.get(), input.channels(), key ? key->channels() : 0, input.sampleRate(),
                     options.blockSize);
    const auto kind = options.outputFormat.value_or(input.kind);
    // Rate and channel count follow the input; only format and depth can change. A 16-bit WAV
    // rendered with --format flac stays at 16 bits, a float one gets 24.
    AudioOutputFile output(item.output, kind, input.sampleRate(), input.channels(),
                           outputBitDepth(kind, options.bitDepth, input.bitDepth(), input.isFloat()));
    CutTally cuts;
    // The job refers to locals of this function and to the caller's slot, so it must not be kept
    // beyond the render call.
    const RenderJob job{input,
                        key ? &*key : nullptr,
                        output,
                        options.blockSize,
                        options.compensateLatency,
                        preRollSamples(options, input.sampleRate()),
                        &cuts,
                        nullptr,
                        [&progress](double fraction) { progress.set(fraction); }};
    const auto result = renderThroughProcessor(processor.get(), job);
    // Reached only when rendering has returned, so a render that throws does not take the final
    // name. Replacing is allowed only with --overwrite, which also covers a file that appeared
    // after planning.
    output.commit(options.overwrite);

    outcome.status = BatchOutcome::Status::rendered;
    outcome.durationSeconds = static_cast<double>(input.lengthInSamples()) / input.sampleRate();
    outcome.inputPeak = result.inputPeak;
    outcome.outputPeak = result.outputPeak;
    // With nothing in the tally, cutMost keeps its default.
    const auto cutMost = cuts.tally().deepestFirst(1);
    if (!cutMost.empty())
        outcome.cutMost = cutMost.front();
    return outcome;
}

// An exception that escapes a thread's function ends the whole program, so std::exception is
// caught here, inside the job. The reason is cut at the first line break to fit the single line a
// failure gets.
BatchOutcome renderItemOrReason(BatchContext& context, const BatchItem& item, BatchProgress::Slot& progress)
{
    BatchOutcome failed;
    failed.status = BatchOutcome::Status::failed;
    try
    {
        return renderItem(context, item, progress);
    }
    catch (const std::exception& error)
    {
        failed.reason = juce::String(error.what()).upToFirstOccurrenceOf("\n", false, false);
    }
    return failed;
}

// Set up once on this thread before any job starts: an unknown preset or parameter, or an
// unreadable key, stops the batch here instead of failing every file.
void checkSettings(BatchContext& context)
{
    OrvaneAudioProcessor processor;
    // Uses the caller's options rather than the quiet copy, so the preset is announced here, once
    // for the batch. No lock is taken because no job is running yet.
    configureProcessor(processor, context.options, context.sidechainKey.has_value());
    // Opened only to find out whether it can be; the reader is dropped at once.
    if (context.sidechainKey)
        openAudioFile(*context.sidechainKey, "sidechain key");
    else if (sidechainSwitchedOn(processor))
        warn(context.options, "sidechain is on but no --sidechain key was given, so the detector hears silence");
}

int jobCount(const RenderOptions& options, int filesToRender)
{
    const int wanted = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    // More jobs than files would sit idle: 8 processors and 3 files give 3 jobs. With no files to
    // render the upper limit is still 1, which keeps the range valid.
    return juce::jlimit(1, std::max(filesToRender, 1), wanted);
}

void writeSummaryCsv(const RenderOptions& options, const BatchPlan& plan, const std::vector<BatchOutcome>& outcomes)
{
    PendingFile summary(resolvePath(options.summaryPath));
    auto stream = summary.openStream();
    const auto text = summaryCsv(plan, outcomes);
    const bool written = stream->write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Buffered bytes may fail only when flushed, so the status is read after this, in addition to
    // the result of write.
    stream->flush();
    const bool failed = !written || stream->getStatus().failed();
    // Closes the file before it is moved into place or the error is thrown.
    stream.reset();
    if (failed)
        throw processingError("cannot write summary " + summary.target().getFullPathName() +
                              ": write failed (disk full?)");
    summary.commit();
}
} // namespace

int renderBatch(const RenderOptions& options)
{
    // Refuses a bad batch before a processor is built or a thread started.
    const auto plan = planBatch(options);
    BatchContext context{options, options, std::nullopt, {}};
    context.quietOptions.quiet = true;
    if (options.sidechainPath.isNotEmpty())
        context.sidechainKey = resolvePath(options.sidechainPath);
    checkSettings(context);

    // Sized before the threads start and not resized afterwards, so jobs can write to different
    // elements without a lock.
    std::vector<BatchOutcome> outcomes(plan.items.size());
    for (size_t i = 0; i < plan.items.size(); ++i)
        if (plan.items[i].skip)
            outcomes[i].status = BatchOutcome::Status::skipped;

    const int filesToRender = static_cast<int>(plan.items.size()) - plan.skipped;
    const int jobs = jobCount(options, filesToRender);
    BatchProgress progress(options, static_cast<int>(plan.items.size()), plan.skipped, jobs);
    std::atomic<size_t> nextItem{0};
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(jobs));
    for (int job = 0; job < jobs; ++job)
        workers.emplace_back(
            [&, job]
            {
                auto& slot = progress.slot(job);
                // The atomic increment gives an index to one job only. With 3 items and 2 jobs, 0,
                // 1 and 2 are handed out, and 3 and 4 end the two loops.
                for (size_t index = nextItem++; index < plan.items.size(); index = nextItem++)
                {
                    // Skipped items are not reported: filesToRender leaves them out, and counting
                    // them would end showUntilFinished too early.
                    if (plan.items[index].skip)
                        continue;
                    slot.set(0.0);
                    outcomes[index] = renderItemOrReason(context, plan.items[index], slot);
                    progress.fileFinished(plan.items[index].name, outcomes[index]);
                }
                // The last file is already in the finished count, so an idle job's slot must not
                // add to the bar.
                slot.set(0.0);
            });
    progress.showUntilFinished(filesToRender);
    // The display can return while a job is still clearing its slot. Joining keeps progress alive
    // for it and makes the outcomes complete before they are read.
    for (auto& worker : workers)
        worker.join();

    int failed = 0;
    for (const auto& outcome : outcomes)
        failed += outcome.status == BatchOutcome::Status::failed ? 1 : 0;
    // Written even when files failed, and after the outputs are in place, so an error here does
    // not undo them.
    if (options.summaryPath.isNotEmpty())
        writeSummaryCsv(options, plan, outcomes);
    if (!options.quiet)
        std::fputs((summaryTable(plan, outcomes) + progress.closingLine(plan, failed) + "\n").toRawUTF8(), stderr);
    // One failed file is enough for the error code; skipped files do not affect it.
    return static_cast<int>(failed > 0 ? ExitCode::processingError : ExitCode::success);
}
} // namespace orvane::render
