// The batch form of orvane-render: many inputs or folders into an output folder.

#include "RendererHarness.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>

// Runs the command-line renderer over a small tree of generated sound files and judges it by its
// exit code, its stderr text and the files it leaves. A shared fixture writes the tree before each
// test. One parameterised test then works through a table of option combinations, while separate
// tests cover job counts, the summary and the quiet and progress output. The interruption test
// spawns the renderer itself, because it needs the process id to send a signal, and hands it this
// environment. It ends by resuming the stopped batch through the same helper as the other tests.
extern char** environ;

namespace
{
using namespace renderer_tests;

// A small tree of inputs: two files at the top, one and two levels down, a hidden file and a
// file that is not audio. Lengths differ so that outputs can be matched to their inputs.
class RendererBatch : public RendererTest
{
  protected:
    // A fatal failure in here makes GoogleTest skip the test body, so no test runs on half a tree.
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_TRUE(file("in/sub/deeper").createDirectory());
        ASSERT_TRUE(file("other").createDirectory());
        // The files directly in "in" both last 0.25 s, 11025 samples at 44100 Hz and 12000 at
        // 48000 Hz, which the summary test relies on. b.aiff is the one input at 48 kHz, as the
        // sidechain case needs.
        writeAudioAs(file("in/a.wav"), noiseAndSine(2, 11025, 44100.0, 1), 44100.0, "wav", 32);
        writeAudioAs(file("in/b.aiff"), noiseAndSine(1, 12000, 48000.0, 2), 48000.0, "aiff", 24);
        writeAudioAs(file("in/sub/c.flac"), noiseAndSine(2, 13000, 44100.0, 3), 44100.0, "flac", 16);
        writeAudioAs(file("in/sub/deeper/d.wav"), noiseAndSine(1, 14000, 44100.0, 4), 44100.0, "wav", 24);
        // This is valid audio, so leaving it out of a folder render can only come from its name.
        writeAudioAs(file("in/.hidden.wav"), noiseAndSine(1, 4410, 44100.0, 5), 44100.0, "wav", 16);
        ASSERT_TRUE(file("in/notes.txt").replaceWithText("not audio"));
        // The name contains ".wav" but its last extension is .txt, which catches a search that
        // matches the extension anywhere in the name.
        ASSERT_TRUE(file("in/broken.wav.txt").replaceWithText("not audio"));
        // The failing inputs, the key and the second a.wav lie outside "in", so cases that render
        // that folder do not pick them up.
        ASSERT_TRUE(file("broken.wav").replaceWithText("not a sound file"));
        writeAudio(file("three.wav"), noiseAndSine(3, 4410, 44100.0, 6), 44100.0);
        writeAudio(file("key.wav"), sineKey(1, 4410, 44100.0), 44100.0);
        // Shares its file name with in/a.wav, so the two collide when both go to one output
        // folder.
        writeAudioAs(file("other/a.wav"), noiseAndSine(1, 4410, 44100.0, 7), 44100.0, "wav", 16);
    }

    // Hidden files left anywhere under `folder` (a temporary that was not cleaned up).
    juce::StringArray hiddenFilesIn(const juce::String& folder) const
    {
        // The search is recursive and JUCE returns hidden files unless told to ignore them. Paths
        // are relative to the work folder to keep failure messages short.
        juce::StringArray hidden;
        for (const auto& entry : juce::RangedDirectoryIterator(file(folder), true, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().startsWithChar('.'))
                hidden.add(entry.getFile().getRelativePathFrom(work));
        return hidden;
    }
};

// One command line and what it must leave behind. The fields are filled by position in the table
// below, so a new field or a changed order means editing every entry.
struct BatchCase
{
    const char* name;
    std::vector<const char*> preexisting; // files created (as text) before the run
    std::vector<const char*> arguments;
    // 0 when nothing failed, skipped files included; 1 when some files failed but the rest were
    // rendered; 2 when the request is refused before any rendering, so those cases list no
    // rendered files.
    int exitCode;
    // Output file, its input and the format name the reader reports; checked to be a full render.
    std::vector<std::array<const char*, 3>> rendered;
    // Folders count too: "new/out/sub" must not be created by a render that is not recursive.
    std::vector<const char*> absent;
    std::vector<const char*> unchanged; // preexisting files that must keep their text
    const char* messagePart;            // stderr must contain it ("" for none)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BatchCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const BatchCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

// SetUp is inherited and runs for every case, so the input tree is written again each time.
class RendererBatchOptions : public RendererBatch, public ::testing::WithParamInterface<BatchCase>
{
};

TEST_P(RendererBatchOptions, WritesWhatTheOptionsSayAndNothingElse)
{
    const auto& testCase = GetParam();
    // Made in advance so that preexisting files can be placed in it. Cases that write to "new/out"
    // or "made/" leave it to the renderer to create the folder.
    ASSERT_TRUE(file("out").createDirectory());
    for (const char* name : testCase.preexisting)
        ASSERT_TRUE(file(name).replaceWithText("kept"));

    juce::StringArray arguments;
    for (const char* argument : testCase.arguments)
        arguments.add(argument);
    // Added to every case, the refused ones included, so the expected message must win even with
    // this option present. It also exercises the "=" spelling; other tests pass the value as a
    // separate argument.
    arguments.add("--jobs=2");
    const auto result = run(arguments);

    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    EXPECT_TRUE(result.err.contains(testCase.messagePart)) << result.err;
    // Summaries and errors belong on stderr; stdout stays empty even when the batch succeeds.
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    for (const auto& [output, input, formatName] : testCase.rendered)
    {
        const auto written = readAudio(file(output));
        const auto original = readAudio(file(input));
        // Comparing the format the reader reports, and not just the extension, shows that --format
        // converts the data as well as renaming the file.
        EXPECT_EQ(written.formatName, juce::String(formatName)) << output;
        EXPECT_EQ(written.sampleRate, original.sampleRate) << output;
        EXPECT_EQ(written.samples.getNumChannels(), original.samples.getNumChannels()) << output;
        EXPECT_EQ(written.samples.getNumSamples(), original.samples.getNumSamples()) << output;
    }
    for (const char* name : testCase.absent)
        EXPECT_FALSE(file(name).exists()) << name;
    // The text written before the run must survive, which shows that a skipped or refused output
    // was not touched.
    for (const char* name : testCase.unchanged)
        EXPECT_EQ(file(name).loadFileAsString(), "kept") << name;
    EXPECT_TRUE(hiddenFilesIn("out").isEmpty()) << hiddenFilesIn("out").joinIntoString(", ");
}

// In the failing-files case five inputs go in: broken.wav is not audio, three.wav has three
// channels and missing.wav does not exist, so two are rendered and the message says "(3 failed)".
// With the 44100 Hz key, a.wav renders in full although the key is shorter, and the 48000 Hz
// b.aiff fails. "in/sub/deeper/.." means in/sub, whose only direct audio file is c.flac.
INSTANTIATE_TEST_SUITE_P(
    Batches, RendererBatchOptions,
    ::testing::Values(
        BatchCase{"TwoFiles",
                  {},
                  {"in/a.wav", "in/b.aiff", "-o", "out"},
                  0,
                  {{"out/a.wav", "in/a.wav", "WAV file"}, {"out/b.aiff", "in/b.aiff", "AIFF file"}},
                  {"out/c.flac"},
                  {},
                  "Rendered 2 of 2 files"},
        BatchCase{"FolderTakesItsAudioFilesOnly",
                  {},
                  {"in", "-o", "new/out"},
                  0,
                  {{"new/out/a.wav", "in/a.wav", "WAV file"}, {"new/out/b.aiff", "in/b.aiff", "AIFF file"}},
                  {"new/out/sub", "new/out/.hidden.wav", "new/out/notes.txt", "new/out/broken.wav.txt"},
                  {},
                  "Rendered 2 of 2 files"},
        BatchCase{"RecursiveMirrorsSubfolders",
                  {},
                  {"in", "-o", "out", "--recursive"},
                  0,
                  {{"out/a.wav", "in/a.wav", "WAV file"},
                   {"out/b.aiff", "in/b.aiff", "AIFF file"},
                   {"out/sub/c.flac", "in/sub/c.flac", "FLAC file"},
                   {"out/sub/deeper/d.wav", "in/sub/deeper/d.wav", "WAV file"}},
                  {"out/.hidden.wav"},
                  {},
                  "Rendered 4 of 4 files"},
        BatchCase{"FormatRenamesAndConverts",
                  {},
                  {"in", "-o", "out", "--recursive", "--format", "flac"},
                  0,
                  {{"out/a.flac", "in/a.wav", "FLAC file"},
                   {"out/b.flac", "in/b.aiff", "FLAC file"},
                   {"out/sub/c.flac", "in/sub/c.flac", "FLAC file"},
                   {"out/sub/deeper/d.flac", "in/sub/deeper/d.wav", "FLAC file"}},
                  {"out/a.wav", "out/b.aiff"},
                  {},
                  ""},
        BatchCase{"OneFileIntoAFolder",
                  {},
                  {"in/a.wav", "-o", "made/"},
                  0,
                  {{"made/a.wav", "in/a.wav", "WAV file"}},
                  {},
                  {},
                  "Rendered 1 of 1 file"},
        BatchCase{"FailingFilesAreNamedAndTheBatchGoesOn",
                  {},
                  {"in/a.wav", "broken.wav", "three.wav", "missing.wav", "in/b.aiff", "-o", "out"},
                  1,
                  {{"out/a.wav", "in/a.wav", "WAV file"}, {"out/b.aiff", "in/b.aiff", "AIFF file"}},
                  {"out/broken.wav", "out/three.wav", "out/missing.wav"},
                  {},
                  "(3 failed)"},
        BatchCase{"KeyAtAnotherRateFailsThatFileOnly",
                  {},
                  {"in/a.wav", "in/b.aiff", "-o", "out", "--sidechain", "key.wav"},
                  1,
                  {{"out/a.wav", "in/a.wav", "WAV file"}},
                  {"out/b.aiff"},
                  {},
                  "in/b.aiff: sidechain key"},
        BatchCase{"ExistingOutputsStopTheBatchBeforeItStarts",
                  {"out/a.wav"},
                  {"in", "-o", "out"},
                  2,
                  {},
                  {"out/b.aiff"},
                  {"out/a.wav"},
                  "--skip-existing"},
        BatchCase{"SkipExistingKeepsThemAndRendersTheRest",
                  {"out/a.wav"},
                  {"in", "-o", "out", "--skip-existing"},
                  0,
                  {{"out/b.aiff", "in/b.aiff", "AIFF file"}},
                  {},
                  {"out/a.wav"},
                  "skipped (output exists)"},
        BatchCase{"OverwriteReplacesThem",
                  {"out/a.wav"},
                  {"in", "-o", "out", "--overwrite"},
                  0,
                  {{"out/a.wav", "in/a.wav", "WAV file"}, {"out/b.aiff", "in/b.aiff", "AIFF file"}},
                  {},
                  {},
                  "Rendered 2 of 2 files"},
        BatchCase{"TwoInputsForOneOutputName",
                  {},
                  {"in/a.wav", "other/a.wav", "-o", "out"},
                  2,
                  {},
                  {"out/a.wav"},
                  {},
                  "would both be written to"},
        BatchCase{"OutputOverAnInput", {}, {"in", "-o", "in", "--recursive"}, 2, {}, {}, {}, "would replace the input"},
        BatchCase{"OverwriteAndSkipTogether",
                  {},
                  {"in", "-o", "out", "--overwrite", "--skip-existing"},
                  2,
                  {},
                  {"out/a.wav"},
                  {},
                  "cannot be combined"},
        BatchCase{"TraceIsForOneFile",
                  {},
                  {"in", "-o", "out", "--trace", "t.csv"},
                  2,
                  {},
                  {"out/a.wav"},
                  {},
                  "--trace applies to the one-file form"},
        BatchCase{"FolderNamedThroughDotDot",
                  {},
                  {"in/sub/deeper/..", "-o", "out"},
                  0,
                  {{"out/c.flac", "in/sub/c.flac", "FLAC file"}},
                  {},
                  {},
                  ""},
        BatchCase{"FloatAiffRefused",
                  {},
                  {"in", "-o", "out", "--format", "aiff", "--bits", "32f"},
                  2,
                  {},
                  {"out/a.aiff"},
                  {},
                  "AIFF output supports --bits 16 or 24"},
        BatchCase{"BatchOptionInTheOneFileForm",
                  {},
                  {"in/a.wav", "-o", "one.wav", "--recursive"},
                  2,
                  {},
                  {"one.wav"},
                  {},
                  "--recursive applies to batch renders"}),
    caseName<BatchCase>);

// The nested folder gives --recursive something to descend into. The output folder must not appear
// either, so the search for inputs has to come before it is created.
TEST_F(RendererBatch, AFolderWithoutAudioFilesIsAUsageError)
{
    ASSERT_TRUE(file("empty/inner").createDirectory());
    const auto result = run({"empty", "-o", "out", "--recursive"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains("no WAV, AIFF or FLAC files")) << result.err;
    EXPECT_FALSE(file("out").exists());
}

// Every file of a batch must come out exactly as it does rendered alone, whatever the number of
// jobs: each job has its own processor, set up the same way.
TEST_F(RendererBatch, OutputsAreIdenticalWithAnyNumberOfJobsAndToRenderingAlone)
{
    // Shared by the batch and the single renders, so that the number of jobs and the form of the
    // command are all that differ.
    const juce::StringArray settings{"--set", "depth=90", "--set", "sensitivity=80", "--block", "300"};
    auto batchArguments = [&](const juce::String& jobs, const juce::String& folder)
    {
        juce::StringArray arguments{"in", "--recursive", "-o", folder, "--jobs", jobs};
        arguments.addArray(settings);
        return arguments;
    };
    ASSERT_EQ(run(batchArguments("1", "one-job")).exitCode, 0);
    ASSERT_EQ(run(batchArguments("4", "four-jobs")).exitCode, 0);

    for (const auto* name : {"a.wav", "b.aiff", "sub/c.flac", "sub/deeper/d.wav"})
    {
        // The output is named by extension alone, so a.wav and sub/deeper/d.wav both render to
        // alone.wav. The second run must therefore replace the first one's file without
        // --overwrite, and each result has to be loaded before the next pass.
        juce::StringArray alone{juce::String("in/") + name, "-o",
                                juce::String("alone.") + file(name).getFileExtension().substring(1)};
        alone.addArray(settings);
        ASSERT_EQ(run(alone).exitCode, 0) << name;

        juce::MemoryBlock oneJob, fourJobs, single;
        ASSERT_TRUE(file("one-job").getChildFile(name).loadFileAsData(oneJob)) << name;
        ASSERT_TRUE(file("four-jobs").getChildFile(name).loadFileAsData(fourJobs)) << name;
        ASSERT_TRUE(file("alone." + file(name).getFileExtension().substring(1)).loadFileAsData(single)) << name;
        // Whole files are compared byte for byte, so headers must match as well as samples.
        EXPECT_TRUE(oneJob == fourJobs) << name;
        EXPECT_TRUE(oneJob == single) << name;
    }
}

TEST_F(RendererBatch, SummaryTableAndCsvSayWhichFilesFailedAndWhy)
{
    const auto result = run({"in/a.wav", "broken.wav", "in/b.aiff", "-o", "out", "--summary", "summary.csv"});
    ASSERT_EQ(result.exitCode, 1) << result.err;

    // The failure is named as it happens, on one line, and again in the table.
    EXPECT_TRUE(result.err.contains("orvane-render: broken.wav: cannot read input")) << result.err;
    juce::StringArray table;
    // The search is case-sensitive, so a lower-case "file" in the messages before the table does
    // not start the cut. The heading itself is kept as row 0.
    table.addLines(result.err.fromFirstOccurrenceOf("File", true, false));
    // A heading and three files make four lines; more may follow the table. The rows are expected
    // in command-line order, whichever file finishes first.
    ASSERT_GE(table.size(), 4) << result.err;
    EXPECT_TRUE(table[0].startsWith("File")) << table[0];
    for (const auto& word : {"Duration", "Peak in", "Peak out", "Cut most", "Status"})
        EXPECT_TRUE(table[0].contains(word)) << table[0];
    EXPECT_TRUE(table[1].startsWith("in/a.wav") && table[1].contains("dBFS") && table[1].endsWith("ok")) << table[1];
    EXPECT_TRUE(table[2].startsWith("broken.wav") && table[2].contains("FAILED: cannot read input")) << table[2];
    EXPECT_TRUE(table[3].startsWith("in/b.aiff") && table[3].endsWith("ok")) << table[3];

    juce::StringArray rows;
    // Trimmed because JUCE would count a final newline as one more, empty line, giving five rows
    // instead of four.
    rows.addLines(file("summary.csv").loadFileAsString().trimEnd());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "file,output,status,duration_s,peak_in_dbfs,peak_out_dbfs,cut_most_hz,cut_most_deepest_db,"
                       "cut_most_average_db,cut_most_percent_of_time,reason");
    // Commas inside double quotes do not split a cell. The columns used are 0 file, 1 output, 2
    // status and 3 duration.
    const auto cells = [&rows](int row) { return juce::StringArray::fromTokens(rows[row], ",", "\""); };
    EXPECT_EQ(cells(1)[0], "in/a.wav");
    // The file column repeats the name as typed, while the output column holds the full path.
    EXPECT_EQ(cells(1)[1], file("out/a.wav").getFullPathName());
    EXPECT_EQ(cells(1)[2], "ok");
    EXPECT_EQ(cells(1)[3], "0.25");
    EXPECT_EQ(cells(2)[2], "failed");
    // Looked for in the whole row, since the reason itself contains a comma.
    EXPECT_TRUE(rows[2].contains("not a WAV, AIFF or FLAC file")) << rows[2];
    // 12000 samples at 48000 Hz. Dividing by 44100 would give about 0.27, so this shows that each
    // file's own rate is used.
    EXPECT_EQ(cells(3)[3], "0.25");
}

TEST_F(RendererBatch, QuietLeavesOnlyTheFailuresAndProgressCountsFiles)
{
    auto result = run({"in/a.wav", "broken.wav", "-o", "quiet", "--quiet"});
    EXPECT_EQ(result.exitCode, 1);
    // Once the trailing newline is trimmed, no other may remain: the failure takes exactly one
    // line and no table or summary follows it.
    EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << result.err;
    EXPECT_TRUE(result.err.startsWith("orvane-render: broken.wav: ")) << result.err;

    result = run({"in", "-o", "shown", "--progress"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Counts the two audio files directly in "in"; the hidden file, the text files and the
    // subfolders are not part of the total.
    EXPECT_TRUE(result.err.contains("100%  2/2 files")) << result.err;
}
// A batch stopped part-way (Ctrl-C, a job runner's time limit, a crash) leaves only whole files:
// each output appears under its name complete or not at all. SIGTERM also removes the temporary
// files; SIGKILL cannot, but those are hidden and never taken for outputs or inputs.
class RendererBatchInterrupted : public RendererBatch, public ::testing::WithParamInterface<int>
{
};

// Starts a batch, signals it after its first output appears, checks what is left and then resumes
// it. The parameter is the signal to send.
TEST_P(RendererBatchInterrupted, LeavesOnlyWholeOutputs)
{
    // With two jobs, twelve files leave plenty to do after the first is finished. Take i has 88200
    // + 441 * i samples, two seconds plus i hundredths, so a truncated or swapped output shows in
    // its length.
    constexpr int takes = 12;
    ASSERT_TRUE(file("long").createDirectory());
    for (int i = 0; i < takes; ++i)
        writeAudioAs(file("long/take" + juce::String(i) + ".wav"), noiseAndSine(2, 88200 + 441 * i, 44100.0, i),
                     44100.0, "wav", 24);

    const auto renderer = juce::String(std::getenv("ORVANE_RENDER"));
    // Full paths, because the spawned process inherits this one's working directory.
    std::vector<std::string> arguments{renderer.toStdString(),
                                       file("long").getFullPathName().toStdString(),
                                       "-o",
                                       file("out").getFullPathName().toStdString(),
                                       "--jobs",
                                       "2",
                                       "--quiet"};
    // Holds pointers into the strings of `arguments`, which must stay alive and unchanged until
    // the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn returns the error number itself, and argv[0] is taken as a path with no PATH
    // search.
    ASSERT_EQ(posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);

    // Stop it once the first output is there, while the second job is inside its file.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Temporary files start with a dot and do not match "take*", so a match is an output under its
    // final name. If none appears within 60 seconds the batch is stopped anyway and the count
    // below fails.
    while (file("out").getNumberOfChildFiles(juce::File::findFiles, "take*") == 0 &&
           juce::Time::getMillisecondCounterHiRes() - started < 60000.0)
        juce::Thread::sleep(5);
    // The child has not been waited for, so its id is still valid even if it has already finished,
    // and the signal cannot reach another process.
    ASSERT_EQ(kill(child, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The signal itself must end the process. A renderer that cleans up on SIGTERM and then exits
    // normally, with whatever code, fails here just as one that finished early does.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the batch finished before it could be stopped";

    int whole = 0;
    for (int i = 0; i < takes; ++i)
    {
        const auto output = file("out/take" + juce::String(i) + ".wav");
        if (!output.exists())
            continue;
        EXPECT_EQ(readAudio(output).samples.getNumSamples(), 88200 + 441 * i) << output.getFileName();
        ++whole;
    }
    EXPECT_GE(whole, 1);
    // If all twelve were there, the signal would have come too late to interrupt anything.
    EXPECT_LT(whole, takes);
    if (GetParam() == SIGTERM)
    {
        EXPECT_TRUE(hiddenFilesIn("out").isEmpty()) << hiddenFilesIn("out").joinIntoString(", ");
    }

    // --skip-existing then finishes the batch, rendering only what is missing.
    const auto resumed = run({"long", "-o", "out", "--skip-existing"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_TRUE(resumed.err.contains("(" + juce::String(whole) + " skipped)")) << resumed.err;
    // Checks all twelve again, so the kept files are still intact and the missing ones are
    // complete.
    for (int i = 0; i < takes; ++i)
        EXPECT_EQ(readAudio(file("out/take" + juce::String(i) + ".wav")).samples.getNumSamples(), 88200 + 441 * i);
}

// Names the two runs Terminated and Killed; by default GoogleTest would number them.
INSTANTIATE_TEST_SUITE_P(Signals, RendererBatchInterrupted, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& testInfo)
                         { return testInfo.param == SIGTERM ? std::string("Terminated") : std::string("Killed"); });
} // namespace
