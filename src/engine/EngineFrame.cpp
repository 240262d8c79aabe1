/*
 * Drives the engine sample by sample: samples gather in rings, countdowns decide when a short or
 * long frame is due, and analyseFrame runs the detector stages through to the filter coefficients.
 * An asynchronous engine normally only queues its samples for a worker thread and owns a second,
 * synchronous engine. prepare must come first, because it derives the rate-dependent values and
 * tables, then resets the running state and finally starts the worker.
 */
#include "engine/AsyncAnalysisThread.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int liveHop = 256, precisionHop = 1024;
constexpr int liveLongHop = 2048, precisionLongHop = 4096;
// The long reset hop matches neither mode, so the first pushed sample after a reset always adopts
// the mode's own long hop.
constexpr int resetHop = 256, resetLongHop = 1024;
constexpr int workerBlockSize = 512;
constexpr int workerWakeIntervalSamples = 128; // 2.7 ms at 48 kHz
// Counted in low-tracker updates, so every 128th update renormalises, which is every 512 samples
// at a decimation of 4.
constexpr int renormalisePeriod = 128;

// Frames between publications, aiming at about 24 a second. At 48 kHz a hop of 256 gives 187.5 /
// 24, rounded to 8, and a hop of 1024 gives 2. The cap of 16 takes effect at high rates: 192 kHz
// with hop 256 would otherwise give 31.
int publishIntervalFor(float sampleRate, int hop)
{
    const double n = std::nearbyint(static_cast<double>(sampleRate) / std::max(hop, 1) / 24.0);
    return static_cast<int>(std::min(std::max(n, 1.0), 16.0));
}
} // namespace

ResonanceSuppressorDSP::ResonanceSuppressorDSP(bool isAsynchronous) : asynchronous(isAsynchronous)
{
    resetSpectralFrontEnd();
    resetFilterBank();
}

ResonanceSuppressorDSP::~ResonanceSuppressorDSP()
{
    stopAsyncAnalyzer();
}

// The worker is stopped before any state changes, since its thread holds a reference to this
// engine.
void ResonanceSuppressorDSP::prepare(double newSampleRate, int /*maximumBlockSize*/, int channelCount)
{
    if (asynchronous)
        stopAsyncAnalyzer();

    // The comparison is also false for NaN, so that too falls back to 44.1 kHz.
    sampleRate = newSampleRate > 0.0 ? static_cast<float>(newSampleRate) : 44100.0f;
    numChannels = std::min(std::max(channelCount, 1), 2);
    // Inversely proportional to the rate: bin 614 at 48 kHz, 307 at 96 kHz. prepareDisplaySpectra
    // reads it, so it has to be set before that call.
    maxLongBin = static_cast<int>(std::min(std::max(std::nearbyint(29491200.0 / sampleRate), 1.0), 2048.0));
    // Keeps the tracker rate alike across common rates: 48 kHz / 4 and 96 kHz / 8 are both 12 kHz.
    lowTrackerDecimation = sampleRate >= 88200.0f ? 8 : 4;

    prepareSpectralFrontEnd();
    prepareFilterBank();
    prepareDetectorViews();
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const double hz = analyzerPointFrequencyHz(i);
        displayFrequencyHz[(size_t) i] = static_cast<float>(hz);
        displayLog2Frequency[(size_t) i] = static_cast<float>(std::log2(hz));
    }
    prepareDisplaySpectra();

    publishIntervalFrames = publishIntervalFor(sampleRate, analysisHopSamples);
    publishCountdown = 1;

    reset();
    prepared = true;

    if (asynchronous)
    {
        // Built with false, this engine analyses its samples itself and creates no worker of its
        // own, which ends the recursion through prepare.
        workerEngine = std::make_unique<ResonanceSuppressorDSP>(false);
        workerEngine->prepare(sampleRate, workerBlockSize, numChannels);
        resetExchange();
        // Created only after the worker engine is prepared and the exchange is reset, so the
        // thread starts on complete state.
        workerThread = std::make_unique<AsyncAnalysisThread>(*this);
        startWorkerThread();
    }
}

void ResonanceSuppressorDSP::reset()
{
    inputShortRing.fill(0.0f);
    sidechainShortRing.fill(0.0f);
    inputLongRing.fill(0.0f);
    sidechainLongRing.fill(0.0f);
    shortRingPos = longRingPos = 0;
    for (auto& channel : latencyLine)
        channel.fill(0.0f);
    delayWritePos = 0;

    frameLevelDb = sidechainFrameLevelDb = dbFloor;
    longFrameLevelDb = sidechainLongFrameLevelDb = dbFloor;
    resetSpectralFrontEnd();
    resetDetectorViews();

    analysisHopSamples = resetHop;
    longHopSamples = resetLongHop;
    shortCountdown = resetHop;
    longCountdown = resetLongHop;
    coefficientCountdown = 1;
    publishCountdown = 1;
    contextCountdown = 0;
    coarseCountdown = 0;
    // Makes the first short frame compute the long spectrum too, instead of waiting for the long
    // countdown.
    longFrameDue = true;
    frameCompleted = false;
    silentSampleCount = 0;
    lastLiveMode = false;
    lowTrackerSampleCount = 0;
    lowTrackerRenormCountdown = renormalisePeriod;
    lowTrackerSum = sidechainLowTrackerSum = 0.0f;

    const auto stepsFor = [this](double seconds) { return static_cast<int>(std::floor(seconds * sampleRate)); };
    mixSmoother.reset(stepsFor(0.02), 1.0f);
    outputGainSmoother.reset(stepsFor(0.02), 1.0f);
    bypassSmoother.reset(stepsFor(0.012), 0.0f);
    smoothersPrimed = false;
    sidechainLowPassState = sidechainHighPassState = sidechainLowPassPrevious = 0.0f;

    resetFilterBank();
    resetResonanceScores();
    resetTonalContext();
    resetReductionTracks();

    if (asynchronous)
        resetExchange();
}

void ResonanceSuppressorDSP::refreshPublishInterval()
{
    publishIntervalFrames = publishIntervalFor(sampleRate, analysisHopSamples);
    publishCountdown = 1;
}

// Takes one sample pair. Depending on the engine, it is queued for the worker, analysed inline, or
// written to the rings, where every hop of samples triggers analyseFrame.
void ResonanceSuppressorDSP::pushAnalysisSample(float input, float sidechain, const SuppressorSettings& settings,
                                                AnalyzerDataBridge& bridge)
{
    if (settings.liveMode != lastLiveMode)
    {
        lastLiveMode = settings.liveMode;
        // Makes the first live frame after a mode change a full one.
        coarseCountdown = 0;
    }
    precisionMode = !settings.liveMode;
    ++samplesPushed;

    const int hop = settings.liveMode ? liveHop : precisionHop;
    const int longHop = settings.liveMode ? liveLongHop : precisionLongHop;
    if (hop != analysisHopSamples)
    {
        analysisHopSamples = hop;
        // A frame already pending is never pushed back. With 900 samples left, a change from hop
        // 1024 to 256 cuts the wait to 256; with 100 left, a change to 1024 keeps the 100.
        shortCountdown = shortCountdown < 1 ? 1 : std::min(shortCountdown, hop);
        refreshPublishInterval();
    }
    if (longHop != longHopSamples)
    {
        longHopSamples = longHop;
        longCountdown = longCountdown < 1 ? 1 : std::min(longCountdown, longHop);
    }

    if (asynchronous)
    {
        if (workerEngine == nullptr)
            return;
        if (synchronousAnalysis)
        {
            runSynchronousSample(input, sidechain, settings, bridge);
            return;
        }
        if (workerThread == nullptr)
            return;
        const int write = queueWritePos.load(std::memory_order_relaxed);
        const int next = (write + 1) & sampleQueueMask;
        const int read = queueReadPos.load(std::memory_order_acquire);
        // One slot always stays empty, so equal positions can only mean an empty queue.
        if (next != read)
        {
            sampleQueue[(size_t) write] = {input, sidechain};
            // Release order publishes the slot's contents before the new position, so a reader
            // that acquires the position also sees the sample.
            queueWritePos.store(next, std::memory_order_release);
        }
        else
        {
            // A full queue loses the newest sample; the caller never waits for room.
            ++droppedSamples;
        }
        // The worker sleeps until woken: every few milliseconds of queued samples wake it (a frame
        // needs 256 or 1024 of them), and nothing wakes it while nothing is queued.
        if (++samplesSinceWake >= workerWakeIntervalSamples)
        {
            samplesSinceWake = 0;
            workerWake.post();
        }
        return;
    }

    inputShortRing[(size_t) shortRingPos] = input;
    inputLongRing[(size_t) longRingPos] = input;
    if (settings.sidechainEnabled)
    {
        sidechainShortRing[(size_t) shortRingPos] = sidechain;
        sidechainLongRing[(size_t) longRingPos] = sidechain;
    }
    // Wrapping by mask requires both FFT sizes to be powers of two.
    shortRingPos = (shortRingPos + 1) & (shortFftSize - 1);
    longRingPos = (longRingPos + 1) & (longFftSize - 1);

    if (settings.sidechainEnabled)
    {
        sidechainWasEnabled = true;
        sidechainStateCleared = false;
    }
    else if (sidechainWasEnabled || !sidechainStateCleared)
    {
        // Runs once when the key is switched off. Clearing sets sidechainStateCleared, and
        // together with the flag reset below that keeps later samples out of this branch.
        clearSidechainLowTrackerAccumulators();
        sidechainLowTrackerSum = 0.0f;
        clearSidechainAnalysisState();
        sidechainWasEnabled = false;
    }

    lowTrackerSum += input;
    if (settings.sidechainEnabled)
        sidechainLowTrackerSum += sidechain;
    // The trackers receive the plain average of each group of samples, not every fourth or eighth
    // sample alone.
    if (++lowTrackerSampleCount >= lowTrackerDecimation)
    {
        const float count = static_cast<float>(lowTrackerSampleCount);
        const bool renormalise = lowTrackerRenormCountdown < 2;
        lowTrackerRenormCountdown = renormalise ? renormalisePeriod : lowTrackerRenormCountdown - 1;
        updateLowTrackers(lowTrackerSum / count, sidechainLowTrackerSum / count, settings.sidechainEnabled,
                          renormalise);
        lowTrackerSum = sidechainLowTrackerSum = 0.0f;
        lowTrackerSampleCount = 0;
    }

    // Only marks the long frame as due; the next short frame computes it. Testing this before the
    // short countdown lets a long hop that ends on the same sample join that frame.
    if (longCountdown-- <= 1)
    {
        longCountdown = longHopSamples;
        longFrameDue = true;
    }

    if (shortCountdown-- > 1)
        return;
    shortCountdown = analysisHopSamples;
    analyseFrame(settings, bridge);
}

// Runs one frame in dependency order: spectra come before their envelopes and views, then scores,
// reduction targets and coefficients, each stage following the ones that feed it.
void ResonanceSuppressorDSP::analyseFrame(const SuppressorSettings& settings, AnalyzerDataBridge& bridge)
{
    bool full = true;
    if (settings.liveMode)
    {
        // Live frames alternate: a count of 0 gives a full frame and sets 1, and the next frame
        // counts back to 0 and skips the costlier views. At hop 256 these refresh every 512
        // samples; precision frames are always full.
        if (coarseCountdown < 1)
            coarseCountdown = 1;
        else
        {
            full = false;
            --coarseCountdown;
        }
    }

    frameLevelDb =
        analyseRingMagnitude(inputShortRing, shortSpectrumDb, shortBinFrequencyHz, shortBinPhase, shortPhaseValid);
    estimateSpectralEnvelope(shortSpectrumDb, shortLowerEnvelopeDb, shortEnvelopeDb);
    updateLogSpectrumOutline(shortSpectrumDb, inputViews);

    if (longFrameDue)
    {
        longFrameDue = false;
        longFrameLevelDb =
            analyseLongRingMagnitude(inputLongRing, longSpectrumDb, longBinFrequencyHz, longBinPhase, longPhaseValid);
        estimateLongSpectralEnvelope(longSpectrumDb, longLowerEnvelopeDb, longEnvelopeDb);
        updateLongResolutionProminence(false);
        if (settings.sidechainEnabled)
        {
            sidechainLongFrameLevelDb =
                analyseLongRingMagnitude(sidechainLongRing, sidechainLongSpectrumDb, sidechainLongBinFrequencyHz,
                                         sidechainLongBinPhase, sidechainLongPhaseValid);
            estimateLongSpectralEnvelope(sidechainLongSpectrumDb, sidechainLongLowerEnvelopeDb,
                                         sidechainLongEnvelopeDb);
            updateLongResolutionProminence(true);
        }
        else if (!sidechainStateCleared)
        {
            clearSidechainAnalysisState();
        }
    }

    updateLowTrackerLevels(settings.sidechainEnabled);

    // The key's constant-Q and coarse twins follow in the sidechain stage, after its short spectrum.
    if (full)
    {
        // On frames that skip this, inputViews keeps the values of the last full frame for the
        // stages below.
        updateCqtAnalysisMagnitudes(shortSpectrumDb, inputViews);
        updateCoarseSpectralContext(shortSpectrumDb, inputViews);
    }

    updateSidechainAnalysisForCurrentFrame(settings, full);
    updateContextAndScoresForCurrentFrame(settings);
    updateReductionTargets(settings);
    updateFilterCoefficients(settings, -1);
    frameCompleted = true;
    publicationCountdown(bridge);
}
} // namespace orvane
