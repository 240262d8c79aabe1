#pragma once

#include "engine/AnalyzerDataBridge.h"
#include "engine/AudioPath.h"
#include "engine/DetectorMath.h"
#include "engine/HarmonicProtection.h"
#include "engine/ReductionTypes.h"
#include "engine/TonalAnchors.h"
#include "engine/WorkerWake.h"
#include "engine/Radix2FFT.h"
#include "engine/SpectralViews.h"
#include "processor/SuppressorSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

namespace orvane
{
constexpr int numBands = 48;
constexpr int latencyLineSize = 4096;
constexpr int sampleQueueSize = 32768;
constexpr int sampleQueueMask = sampleQueueSize - 1;
constexpr int coefficientIntervalSamples = 32;

// Observer of completed analysis frames, used by offline tools; called only on the
// synchronous (non-realtime) path, never on a real-time audio thread.
struct AnalysisFrameListener
{
    virtual ~AnalysisFrameListener() = default;
    virtual void analysisFrameCompleted(std::int64_t streamSamplePosition,
                                        const std::array<float, numBands>& frequencyHz,
                                        const std::array<float, numBands>& q,
                                        const std::array<float, numBands>& gainDb) = 0;
};

// The suppression engine. One class, two roles: the front engine (asynchronous) lives on the
// audio thread, queues analysis samples and runs the filter bank; the worker engine runs the
// analysis, one frame per hop. Every array is a fixed member; nothing allocates after prepare.
class ResonanceSuppressorDSP
{
  public:
    explicit ResonanceSuppressorDSP(bool asynchronous);
    ~ResonanceSuppressorDSP();

    ResonanceSuppressorDSP(const ResonanceSuppressorDSP&) = delete;
    ResonanceSuppressorDSP& operator=(const ResonanceSuppressorDSP&) = delete;

    void prepare(double sampleRate, int maximumBlockSize, int numChannels);
    void reset();

    void pushAnalysisSample(float input, float sidechain, const SuppressorSettings& settings,
                            AnalyzerDataBridge& bridge);

    // Worker exchange (front engine, audio thread).
    void offerSettingsToWorker(const SuppressorSettings& settings);
    void adoptWorkerTargets(AnalyzerDataBridge& bridge);
    void stopAsyncAnalyzer();

    // Offline rendering: run the worker's analysis on the calling thread so results do not depend
    // on machine load. Set by the processor from the host's realtime flag before each block.
    void setSynchronousAnalysis(bool shouldRunSynchronously);
    void setAnalysisFrameListener(AnalysisFrameListener* listener) { frameListener = listener; }

    // Filter bank (dynamic peaking bands).
    void updateFilterCoefficients(const SuppressorSettings& settings, int samplesElapsed);
    float processBandsForChannel(int channel, float input)
    {
        auto& filters = bandFilters[(size_t) channel];
        float y = input;
        for (int e = 0; e < engagedBandCount; ++e)
            y = filters[(size_t) engagedBands[(size_t) e]].process(y);
        return y;
    }
    // Both channels band by band: the same arithmetic per channel as processBandsForChannel, with the
    // two independent filter chains interleaved so that the processor overlaps them. The bank always
    // gives a band's two sections the same coefficients, so the left's are loaded once for both.
    void processBandsForStereo(float& left, float& right)
    {
        auto& leftFilters = bandFilters[0];
        auto& rightFilters = bandFilters[1];
        float x = left, y = right;
        for (int e = 0; e < engagedBandCount; ++e)
        {
            const auto band = (size_t) engagedBands[(size_t) e];
            auto& l = leftFilters[band];
            auto& r = rightFilters[band];
            const float b0 = l.b0, b1 = l.b1, b2 = l.b2, a1 = l.a1, a2 = l.a2;
            const float outX = b0 * x + l.s1;
            const float outY = b0 * y + r.s1;
            l.s1 = b1 * x - a1 * outX + l.s2;
            r.s1 = b1 * y - a1 * outY + r.s2;
            l.s2 = b2 * x - a2 * outX;
            r.s2 = b2 * y - a2 * outY;
            x = outX;
            y = outY;
        }
        left = x;
        right = y;
    }
    float deepestCurrentCutDb() const;

    // Analyzer publishing.
    void publishAnalyzer(AnalyzerDataBridge& bridge);
    void publicationCountdown(AnalyzerDataBridge& bridge);

    ResonanceSuppressorDSP* getWorkerEngine() { return workerEngine.get(); }

    //==============================================================================
    // Scalars and flags
    bool prepared = false;
    float sampleRate = 44100.0f;
    float frameLevelDb = dbFloor, sidechainFrameLevelDb = dbFloor;
    float longFrameLevelDb = dbFloor, sidechainLongFrameLevelDb = dbFloor;
    int numChannels = 2;
    int shortRingPos = 0, longRingPos = 0;
    int delayWritePos = 0, delaySamples = 0;
    int analysisHopSamples = 256;
    int longHopSamples = 1024;
    int maxLongBin = 614;
    int shortCountdown = 256, longCountdown = 1024;
    int coefficientCountdown = 1;
    int lowTrackerDecimation = 4;
    int lowTrackerSampleCount = 0;
    int lowTrackerRenormCountdown = 128;
    int publishIntervalFrames = 1, publishCountdown = 1;
    int contextCountdown = 0;
    int coarseCountdown = 0;
    int silentSampleCount = 0;
    bool longFrameDue = true;
    bool shortPhaseValid = false, longPhaseValid = false;
    bool sidechainShortPhaseValid = false, sidechainLongPhaseValid = false;
    bool frameCompleted = false;
    bool bankActive = false;
    bool sidechainWasEnabled = false, sidechainStateCleared = false;
    bool lastLiveMode = false;
    bool asynchronous = false;
    bool precisionMode = true;
    float lowTrackerSum = 0.0f, sidechainLowTrackerSum = 0.0f;
    std::uint64_t samplesPushed = 0;  // detector samples received, for diagnostics and tests
    std::uint64_t droppedSamples = 0; // front engine: samples lost to a full queue (audio thread only)
    SuppressorSettings workerSettings;

    //==============================================================================
    // Spectral front end
    Radix2FFTImpl<11, shortFftSize> shortFft;
    Radix2FFTImpl<12, longFftSize> longFft;
    std::array<float, shortFftSize> shortWindow{};
    std::array<float, longFftSize> longWindow{};
    std::array<float, shortFftSize> inputShortRing{}, sidechainShortRing{};
    std::array<float, longFftSize> inputLongRing{}, sidechainLongRing{};
    std::array<float, shortFftSize> shortFftReal{}, shortFftImag{};
    std::array<float, longFftSize> longFftReal{}, longFftImag{};

    std::array<float, shortBinCount> shortSpectrumDb{}, shortBinFrequencyHz{}, shortBinPhase{};
    std::array<float, shortBinCount> shortLowerEnvelopeDb{}, shortEnvelopeDb{};
    std::array<float, shortBinCount> sidechainShortSpectrumDb{}, sidechainShortBinFrequencyHz{},
        sidechainShortBinPhase{};
    std::array<float, shortBinCount> sidechainShortLowerEnvelopeDb{}, sidechainShortEnvelopeDb{};

    std::array<float, longBinCount> longSpectrumDb{}, longBinFrequencyHz{}, longBinPhase{};
    std::array<float, longBinCount> longLowerEnvelopeDb{}, longEnvelopeDb{};
    std::array<float, longBinCount> sidechainLongSpectrumDb{}, sidechainLongBinFrequencyHz{}, sidechainLongBinPhase{};
    std::array<float, longBinCount> sidechainLongLowerEnvelopeDb{}, sidechainLongEnvelopeDb{};

    // Scratch for the short envelope's prefix sums.
    std::array<double, shortBinCount + 1> envelopePrefixSum{};

    float analyseRingMagnitude(const std::array<float, shortFftSize>& ring,
                               std::array<float, shortBinCount>& spectrumDb,
                               std::array<float, shortBinCount>& binFrequencyHz,
                               std::array<float, shortBinCount>& binPhase, bool& phaseValid);
    void estimateSpectralEnvelope(const std::array<float, shortBinCount>& spectrumDb,
                                  std::array<float, shortBinCount>& lowerEnvelope,
                                  std::array<float, shortBinCount>& envelope);
    float analyseLongRingMagnitude(const std::array<float, longFftSize>& ring,
                                   std::array<float, longBinCount>& spectrumDb,
                                   std::array<float, longBinCount>& binFrequencyHz,
                                   std::array<float, longBinCount>& binPhase, bool& phaseValid);
    void estimateLongSpectralEnvelope(const std::array<float, longBinCount>& spectrumDb,
                                      std::array<float, longBinCount>& lowerEnvelope,
                                      std::array<float, longBinCount>& envelope);
    void prepareSpectralFrontEnd();
    void resetSpectralFrontEnd();

    //==============================================================================
    // Later detector stages, called in frame order.
    void updateLongResolutionProminence(bool forSidechain);
    void updateLowTrackers(float input, float sidechain, bool sidechainEnabled, bool renormalise);
    void updateLowTrackerLevels(bool sidechainEnabled);
    void updateSidechainAnalysisForCurrentFrame(const SuppressorSettings& settings, bool fullDetail);
    void clearSidechainAnalysisState();
    void clearSidechainLowTrackerAccumulators();
    void updateContextAndScoresForCurrentFrame(const SuppressorSettings& settings);
    void updateReductionTargets(const SuppressorSettings& settings);

    //==============================================================================
    // Detector views (outline, coarse sets, constant-Q, low tracker, prominences): one set per
    // signal, filled by stages that take the set and its source arrays; tables shared by both.
    ViewTables viewTables;
    SpectralViews inputViews, sidechainViews;
    void prepareDetectorViews();
    void resetDetectorViews();
    void updateLogSpectrumOutline(const ShortSpectrumArray& spectrumDb, SpectralViews& views) const;
    void updateCoarseSpectralContext(const ShortSpectrumArray& spectrumDb, SpectralViews& views) const;
    void updateCqtAnalysisMagnitudes(const ShortSpectrumArray& spectrumDb, SpectralViews& views) const;
    void updateLongResolutionProminence(const LongSpectrumArray& spectrumDb, const LongSpectrumArray& envelopeDb,
                                        SpectralViews& views) const;
    void updateLowTrackerLevels(SpectralViews& views) const;

    //==============================================================================
    // Context and resonance scores (short spectrum, then the low tracker)
    bool guideCacheValid = false;
    std::array<GuideBandSettings, numGuideBands> guideCacheSettings{};
    std::array<float, shortBinCount> guideDbPerBin{}, guideWeightPerBin{};
    std::array<float, lowTrackerBinCount> guideDbPerTrackerBin{}, guideWeightPerTrackerBin{};
    std::array<float, shortBinCount> resonanceScore{}, resonanceWidthOct{};
    std::array<float, shortBinCount> scoreMemory{}, scoreConfidence{};
    std::array<float, shortBinCount> highBandScoreMemory{}, highBandConfidence{};
    std::array<float, shortBinCount> smoothedResonanceScore{}, resonanceWidthMemory{};
    std::array<float, lowTrackerBinCount> trackerResonanceScore{}, trackerResonanceWidthOct{};
    std::array<float, lowTrackerBinCount> smoothedTrackerScore{}, trackerWidthMemory{};

    void resetResonanceScores();
    void updateGuideCache(const SuppressorSettings& settings);
    void updateLowTrackerScores(const SuppressorSettings& settings);

    //==============================================================================
    // Harmonic and tonal protection
    std::array<HarmonicFamilyCacheEntry, shortBinCount> harmonicFamilyCache{};
    std::array<TonalAnchor, numTonalAnchors> tonalAnchors{};
    std::array<float, shortBinCount> protectionMemory{}, harmonicityMemory{}, familyDominanceMemory{};

    float calculateLowFrequencyContrastDb(const std::array<float, shortBinCount>& spectrumDb, int bin) const;
    float estimateForwardHarmonicSeriesSupport(const std::array<float, shortBinCount>& spectrumDb, float frequencyHz,
                                               float levelDb) const;
    float estimateHarmonicSupport(const std::array<float, shortBinCount>& spectrumDb, float frequencyHz,
                                  float levelDb) const;
    float estimateLowTrackerHarmonicSupport(const std::array<float, lowTrackerBinCount>& trackerDb, float frequencyHz,
                                            float levelDb) const;
    HarmonicFamilyContext estimateHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb,
                                                        float frequencyHz, float levelDb, float widthOct) const;
    HarmonicFamilyContext cachedHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb,
                                                      float frequencyHz, float levelDb, float widthOct);
    float tonalAnchorProtectionAtFrequency(float frequencyHz, float widthOct) const;
    float partialContextProtectionAtFrequency(float frequencyHz, float widthOct) const;
    void invalidateHarmonicFamilyCache();

    void resetTonalContext();
    // Every frame: anchor decay, then protection-memory decay.
    void decayTonalContext();
    // When the context countdown expires: candidates, decays, anchor and protection-memory updates.
    void refreshTonalContext(const SuppressorSettings& settings);

    //==============================================================================
    // Reduction targets and tracks
    std::array<PeakCandidate, maxPeakCandidates> peakCandidates{};
    int peakCandidateCount = 0;
    std::array<ReductionTrack, numReductionTracks> reductionTracks{};
    int nextTrackId = 1;
    std::array<int, numBands> slotTrackId{};

    static float precisionCandidatePurityScale(float frequencyHz, float widthOct, float protection, float narrowness,
                                               float score, bool fromTracker);
    float estimateLongPeakFrequencyHz(const std::array<float, longBinCount>& longDb,
                                      const std::array<float, longBinCount>& phaseFrequencyHz, int bin) const;
    void resetReductionTracks();
    // First steps of every frame's target update: bands hold still, tracks age.
    void prepareBandsAndAgeTracks();
    // Last steps: match candidates to tracks, open tracks, assign bands and write their targets.
    void updateReductionTracks(const SuppressorSettings& settings);

    //==============================================================================
    // Dynamic filter bank
    std::array<float, numBands> bandHomeFrequencyHz{};
    std::array<float, numBands> bandTargetFrequencyHz{}, bandFrequencyHz{};
    std::array<float, numBands> bandTargetQ{}, bandQ{};
    std::array<float, numBands> bandTargetGainDb{}, bandGainDb{};
    std::array<float, numBands> bandCoefficientFrequencyHz{}, bandCoefficientQ{}, bandCoefficientGainDb{};
    std::array<bool, numBands> bandTracked{};
    std::array<int, numBands> engagedBands{};
    int engagedBandCount = 0;
    std::array<std::array<BiquadState, numBands>, 2> bandFilters{};

    // Each band's last gain step and glide rates with the arguments they came from: between two
    // analysis frames a band retunes with the same arguments, and the exponentials need not run again.
    struct GainStepMemo
    {
        float frequencyHz = -1.0f, timeSamples = 0.0f;
        bool attacking = false;
        int samples = 0;
        float step = 0.0f;
    };
    struct RateMemo
    {
        float argument = -1.0f;
        int samples = 0, referenceSamples = 0;
        float value = 0.0f;
    };
    std::array<GainStepMemo, numBands> gainStepMemo{};
    std::array<RateMemo, numBands> frequencyRateMemo{}, qRateMemo{};

    void prepareFilterBank();
    void resetFilterBank();

    //==============================================================================
    // Audio path state used by the processor
    std::array<std::array<float, latencyLineSize>, 2> latencyLine{};
    LinearSmoother mixSmoother, outputGainSmoother, bypassSmoother;
    bool smoothersPrimed = false; // the first block after a reset starts at the settings, not at a ramp
    float sidechainLowPassState = 0.0f, sidechainHighPassState = 0.0f, sidechainLowPassPrevious = 0.0f;
    float sidechainHighPassCoefficient = 0.0f, sidechainLowPassCoefficient = 1.0f;
    std::int64_t streamSamplePosition = 0;

    //==============================================================================
    // Analyzer display tables
    std::array<float, analyzerPointCount> displayFrequencyHz{}, displayLog2Frequency{};
    std::array<float, analyzerPointCount> publishedReduction{};

    //==============================================================================
    // Display spectra (DisplaySpectra.cpp): the detector's own spectra at the display points, made
    // only while an editor is open. Each point takes the loudest bin within its own span, or
    // interpolates between the two bins around it where bins are wider than points.
    struct DisplayPointBins
    {
        int firstBin = 0, lastBin = -1; // lastBin < firstBin: interpolate from firstBin towards the next
        float fraction = 0.0f;
    };
    std::array<DisplayPointBins, analyzerPointCount> shortBinsForPoint{}, longBinsForPoint{};
    std::array<float, analyzerPointCount> longSpectrumShare{}; // 1 where the long spectrum alone is shown
    void prepareDisplaySpectra();
    void makeDisplaySpectrum(const ShortSpectrumArray& shortDb, const LongSpectrumArray& longDb,
                             DisplaySpectrum& levels) const;
    // This engine's latest input and key spectra (the key's silent when the key is off).
    void makeDisplaySpectra(DisplaySpectrum& input, DisplaySpectrum& key) const;
    // What publishAnalyzer publishes beside the map. On the front engine the worker writes the spectra
    // while it holds workerResultsBusy, and the audio thread publishes them while it holds it.
    SpectraAndBands displayData;

    //==============================================================================
    // Worker exchange (front engine only)
    struct SamplePair
    {
        float input = 0.0f;
        float sidechain = 0.0f;
    };
    class AsyncAnalysisThread;

    std::unique_ptr<ResonanceSuppressorDSP> workerEngine;
    std::unique_ptr<AsyncAnalysisThread> workerThread;
    std::array<SamplePair, sampleQueueSize> sampleQueue{};
    std::atomic<int> queueWritePos{0}, queueReadPos{0};
    WorkerWake workerWake;
    int samplesSinceWake = 0; // audio thread: samples queued since the worker was last woken
    std::atomic<int> workerSettingsBusy{0};
    std::atomic<int> workerResultsBusy{0};
    // Held while a thread runs the worker engine, so the offline path and the worker never overlap.
    std::atomic<int> workerEngineBusy{0};
    std::atomic<std::uint64_t> workerResultsSequence{0};
    // Set by the audio thread from the bridge's editorActive at each adoption; the worker makes
    // display spectra only while it is set.
    std::atomic<bool> displaySpectraWanted{false};
    std::uint64_t adoptedResultsSequence = 0;
    std::array<float, numBands> stagedTargetGainDb{}, stagedTargetFrequencyHz{}, stagedTargetQ{};
    AnalyzerDataBridge workerBridge; // never active, so the worker never publishes
    bool synchronousAnalysis = false;
    AnalysisFrameListener* frameListener = nullptr;

  private:
    void analyseFrame(const SuppressorSettings& settings, AnalyzerDataBridge& bridge);
    void resetExchange();
    void startWorkerThread();
    void drainQueueIntoWorker(const SuppressorSettings& settings);
    bool stageWorkerResults();
    void runSynchronousSample(float input, float sidechain, const SuppressorSettings& settings,
                              AnalyzerDataBridge& bridge);
    void refreshPublishInterval();
};
} // namespace orvane
