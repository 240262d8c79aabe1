#include "support/StreamHost.h"

#include <gtest/gtest.h>

#include <limits>

// Garbage at the input or at the sidechain key: NaN, infinities, absurd magnitudes, denormals,
// full-scale squares and DC. The host must only ever see finite samples within +-32, and once
// the garbage stops the plug-in must sound as if it had never been there, after a short time.
using namespace orvane::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float outputLimit = 32.0f;
constexpr int precisionLatency = 2048;
constexpr int windowSamples = 480; // 10 ms

enum class Where
{
    input,
    key
};

struct Garbage
{
    const char* name;
    float (*value)(int sample);
};

float nan(int)
{
    return std::numeric_limits<float>::quiet_NaN();
}

const Garbage garbage[] = {
    {"NaN", nan},
    {"+inf", [](int) { return std::numeric_limits<float>::infinity(); }},
    {"-inf", [](int) { return -std::numeric_limits<float>::infinity(); }},
    {"NaN, inf and signal interleaved",
     [](int i) { return i % 3 == 0 ? nan(i) : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.3f); }},
    {"+1e30", [](int) { return 1.0e30f; }},
    {"-1e30", [](int) { return -1.0e30f; }},
    {"+-1e30 alternating", [](int i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; }},
    {"denormals", [](int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f * (float) (1 + i % 7); }},
    {"full-scale square 100 Hz", [](int i) { return (i / 240) % 2 == 0 ? 1.0f : -1.0f; }},
    {"full-scale square 3 kHz", [](int i) { return (i / 8) % 2 == 0 ? 1.0f : -1.0f; }},
    {"DC +1", [](int) { return 1.0f; }},
};

struct Scenario
{
    Where where;
    bool live;
    float depth;
    int warmUpSamples, badSamples, tailSamples;

    int latency() const { return live ? 0 : precisionLatency; }
    int badEnd() const { return warmUpSamples + badSamples; }
    int total() const { return warmUpSamples + badSamples + tailSamples; }
};

std::string nameOf(const Scenario& scenario, const Garbage* bad)
{
    return std::string(bad != nullptr ? bad->name : "clean") +
           (scenario.where == Where::key ? " at the key" : " at the input") +
           (scenario.live ? ", live" : ", precision") + ", depth " + std::to_string((int) scenario.depth);
}

struct Render
{
    std::vector<float> out; // left output
    std::vector<float> dry; // left clean input, delayed by the latency: what bypass would give
    StreamStats stats;
};

// Warm-up, garbage, tail. The clean signal keeps running underneath the garbage, so the tail of
// every render is the same signal as the tail of the clean reference.
Render render(const Scenario& scenario, const Garbage* bad)
{
    const bool keyed = scenario.where == Where::key;
    OrvaneAudioProcessor processor;
    setLayout(processor, 2, 2);
    setPlain(processor, "sidechain", keyed ? 1.0f : 0.0f);
    setPlain(processor, "live_mode", scenario.live ? 1.0f : 0.0f);
    setPlain(processor, "depth", scenario.depth);
    setPlain(processor, "max_cut", 24.0f);
    // Offline, so that the analysis is deterministic and renders can be compared sample by sample.
    prepareFor(processor, sampleRate, blockSize, true);

    StreamHost host(processor, 2, 2, blockSize);
    ProgramSource program(sampleRate, 2), keyProgram(sampleRate, 2); // the key is a copy of the input
    Render result;
    result.out.reserve((size_t) scenario.total());
    result.dry.assign((size_t) scenario.latency(), 0.0f);
    host.onBlock = [&](int n) { result.out.insert(result.out.end(), host.output(0), host.output(0) + n); };

    int position = 0;
    const int badChannelStart = keyed ? 2 : 0;
    const auto source = [&](int channel, int i)
    {
        const float clean = channel < 2 ? program(channel, i) : keyProgram(channel - 2, i);
        const int t = position + i;
        if (channel == 0)
            result.dry.push_back(clean);
        const bool inBadSegment = t >= scenario.warmUpSamples && t < scenario.badEnd();
        if (bad != nullptr && inBadSegment && channel >= badChannelStart && channel < badChannelStart + 2)
            return bad->value(t - scenario.warmUpSamples);
        return clean;
    };
    for (; position < scenario.total(); position += blockSize)
        result.stats.add(host.processOne(std::min(blockSize, scenario.total() - position), source));
    result.dry.resize(result.out.size());
    return result;
}

double rms(const std::vector<float>& x, size_t start, size_t count)
{
    double sum = 0.0;
    for (size_t i = start; i < start + count && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt(sum / (double) std::max<size_t>(count, 1));
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b, size_t start, size_t count)
{
    double sum = 0.0;
    for (size_t i = start; i < start + count && i < a.size() && i < b.size(); ++i)
        sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    return std::sqrt(sum / (double) std::max<size_t>(count, 1));
}

// Time from the moment clean input reaches the output again (end of the garbage plus the
// latency) until no 10 ms window of the output is louder than the dry signal by more than 1 dB:
// a suppressor only cuts, so anything above that is garbage still ringing in some state.
double secondsUntilNoExcessEnergy(const Scenario& scenario, const Render& render)
{
    const size_t cleanAtOutput = (size_t) (scenario.badEnd() + scenario.latency());
    size_t lastExcessEnd = cleanAtOutput;
    for (size_t start = cleanAtOutput; start + windowSamples <= render.out.size(); start += windowSamples)
        if (!(rms(render.out, start, windowSamples) <= 1.122 * rms(render.dry, start, windowSamples) + 1.0e-6))
            lastExcessEnd = start + windowSamples;
    return (double) (lastExcessEnd - cleanAtOutput) / sampleRate;
}

// Level of what the filters remove over the last second, in dB; -60 dB means "nothing".
double removedDb(const Render& render)
{
    const size_t count = (size_t) sampleRate;
    const double removed = rmsDifference(render.dry, render.out, render.out.size() - count, count);
    return std::max(20.0 * std::log10(removed + 1.0e-12), -60.0);
}
} // namespace

TEST(BadInput, AudioPathIsExactAgainOnceTheGarbageHasPassed)
{
    // At zero depth the plug-in is an exact delay. Whatever the garbage did, the first clean
    // sample to reach the output must come out exactly as it went in.
    for (const auto where : {Where::input, Where::key})
        for (const bool live : {false, true})
        {
            const Scenario scenario{where, live, 0.0f, 4800, 4800, 9600};
            for (const auto& bad : garbage)
            {
                const auto name = nameOf(scenario, &bad);
                const auto result = render(scenario, &bad);
                EXPECT_EQ(result.stats.nonFinite, 0) << name;
                EXPECT_LE(result.stats.peak, outputLimit) << name;
                const size_t cleanAtOutput = (size_t) (scenario.badEnd() + scenario.latency());
                size_t firstMismatch = result.out.size();
                for (size_t i = cleanAtOutput; i < result.out.size(); ++i)
                    if (result.out[i] != result.dry[i])
                    {
                        firstMismatch = i;
                        break;
                    }
                EXPECT_EQ(firstMismatch, result.out.size()) << name << ": differs from the dry signal at sample "
                                                            << firstMismatch - cleanAtOutput << " after recovery";
            }
        }
}

TEST(BadInput, DetectorForgetsTheGarbageAndCutsAsBefore)
{
    // Full depth: the detector has locked on to the program, the garbage arrives, the program
    // returns. The output must carry no excess energy shortly after, and the detector must end
    // up cutting as much as in a render that never saw the garbage.
    constexpr double maximumRecoverySeconds = 0.25;
    struct Row
    {
        Where where;
        bool live;
        bool everyKind; // otherwise one of each family: non-finite, huge, loud
    };
    const Row rows[] = {{Where::input, false, true}, {Where::input, true, false}, {Where::key, false, false}};
    const char* families[] = {"NaN", "+-1e30 alternating", "+1e30", "full-scale square 100 Hz", "DC +1"};

    double worstRecovery = 0.0;
    std::string worstCase;
    for (const auto& row : rows)
    {
        const Scenario scenario{row.where, row.live, 100.0f, 24000, 12000, 72000};
        const auto reference = render(scenario, nullptr);
        const double referenceRemovedDb = removedDb(reference);
        EXPECT_GT(referenceRemovedDb, -40.0) << nameOf(scenario, nullptr) << ": the detector should be cutting";
        for (const auto& bad : garbage)
        {
            const bool inFamilies = std::any_of(std::begin(families), std::end(families),
                                                [&](const char* name) { return std::string(name) == bad.name; });
            if (!row.everyKind && !inFamilies)
                continue;
            const auto name = nameOf(scenario, &bad);
            const auto result = render(scenario, &bad);
            EXPECT_EQ(result.stats.nonFinite, 0) << name;
            EXPECT_LE(result.stats.peak, outputLimit) << name;

            const double recovery = secondsUntilNoExcessEnergy(scenario, result);
            EXPECT_LE(recovery, maximumRecoverySeconds) << name;
            EXPECT_NEAR(removedDb(result), referenceRemovedDb, 1.0) << name;
            if (recovery >= worstRecovery)
            {
                worstRecovery = recovery;
                worstCase = name;
            }
        }
    }
    RecordProperty("worst_recovery_ms", (int) std::lround(worstRecovery * 1000.0));
    std::printf("slowest recovery: %.0f ms (%s)\n", worstRecovery * 1000.0, worstCase.c_str());
}
