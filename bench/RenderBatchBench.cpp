// A batch of 40 generated 10 s files (stereo, 48 kHz, 24-bit WAV) through the orvane-render
// executable, with --jobs 1 and --jobs 2: the wall-clock time of the whole batch, process start
// and file writing included, and the speed-up over one job. Other load on the machine shows in
// these figures; run it on an otherwise idle machine.
#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
// Takes already on disk are reused by name, so after a change to these values or to the generator,
// delete the bench's folder in the temporary directory.
constexpr int fileCount = 40;
constexpr double sampleRate = 48000.0;
constexpr int fileSeconds = 10;

// Pink-ish noise with a few steady and ringing partials, different for every file.
juce::AudioBuffer<float> generatedTake(int seed)
{
    // The seed fixes the noise, so a take comes out the same on every run.
    juce::Random random(seed);
    const int length = static_cast<int>(sampleRate) * fileSeconds;
    juce::AudioBuffer<float> buffer(2, length);
    // Seed 1 gives a 190 Hz tone and an 1897 Hz ring, seed 40 gives 1750 Hz and 5680 Hz.
    const double toneHz = 150.0 + 40.0 * seed;
    const double ringHz = 1800.0 + 97.0 * seed;
    for (int c = 0; c < 2; ++c)
    {
        float smoothed = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // A one-pole low-pass over white noise in -1 to 1. Its state restarts for each channel
            // while the generator runs on, so the channels get different noise.
            smoothed = 0.97f * smoothed + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            const double t = i / sampleRate;
            // The ring sounds for the first 0.4 s of each second.
            const double ring =
                std::fmod(t, 1.0) < 0.4 ? 0.15 * std::sin(juce::MathConstants<double>::twoPi * ringHz * t) : 0.0;
            // Adding the channel index shifts the right channel's tone by one radian.
            const double tone = 0.2 * std::sin(juce::MathConstants<double>::twoPi * toneHz * t + c);
            buffer.setSample(c, i, static_cast<float>(2.0f * smoothed + tone + ring));
        }
    }
    return buffer;
}

const juce::File& inputFolder()
{
    // Built on the first call only; renderBatch makes that call before its clock starts.
    static const juce::File folder = []
    {
        auto made = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("orvane-batch-bench");
        made.getChildFile("in").createDirectory();
        juce::WavAudioFormat wav;
        for (int i = 0; i < fileCount; ++i)
        {
            const auto file =
                made.getChildFile("in").getChildFile("take-" + juce::String(i).paddedLeft('0', 2) + ".wav");
            if (file.existsAsFile())
                continue;
            const auto take = generatedTake(i + 1);
            // The writer owns the stream; its destruction at the end of each pass completes the
            // WAV header and closes the file.
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer(take, 0, take.getNumSamples());
        }
        return made;
    }();
    return folder;
}

// Carries the one-job time over to later runs; 0 means not measured yet.
double oneJobSeconds = 0.0;

void renderBatch(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    const auto& folder = inputFolder();
    const auto output = folder.getChildFile("out-" + juce::String(jobs));
    double seconds = 0.0;
    for (auto _ : state)
    {
        // Clears earlier results before the clock starts, so each batch writes into a fresh
        // folder.
        output.deleteRecursively();
        // The command goes through a shell, and the quotes keep a folder path with spaces in one
        // piece.
        const auto command = juce::String(ORVANE_RENDER_PATH) + " '" + folder.getChildFile("in").getFullPathName() +
                             "' -o '" + output.getFullPathName() + "' --quiet --jobs " + juce::String(jobs);
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.toRawUTF8());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (status != 0)
            state.SkipWithError("orvane-render failed");
    }
    if (jobs == 1)
        oneJobSeconds = seconds;
    state.counters["files"] = fileCount;
    // 40 files of 10 s are 400 s of audio, so a batch that takes 20 s shows 20.
    state.counters["audio_s_per_s"] = fileCount * fileSeconds / seconds;
    // Left out when the two-job case is run alone through a filter.
    if (oneJobSeconds > 0.0)
        state.counters["speedup_vs_1_job"] = oneJobSeconds / seconds;
    output.deleteRecursively();
}
} // namespace

// One job must come first, as the speed-up divides by its time. Manual timing keeps the deletion
// of old output out of the result.
BENCHMARK(renderBatch)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
