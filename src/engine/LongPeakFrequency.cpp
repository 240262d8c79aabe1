#include "engine/PeakRefinement.h"
#include "engine/ResonanceSuppressorDSP.h"

// The long (4096-point) spectrum's view of a peak: finer bins below a few kilohertz, refined by a
// parabola through the peak bin and its neighbours and drawn towards the bin's phase-derived frequency.
namespace orvane
{
namespace
{
// estimateLongPeakFrequencyHz: offset limit of the parabola, and the phase pull's tolerance and exponent.
struct LongPeakRow
{
    float upperLimitHz, offsetLimitBins, phaseToleranceOct, phaseExponent;
};
constexpr LongPeakRow longPeakTable[] = {
    {160.0f, 0.92f, 0.1296f, 0.46f}, {600.0f, 0.92f, 0.0864f, 0.46f},         {2500.0f, 0.68f, 0.0576f, 0.3f},
    {8000.0f, 0.68f, 0.0396f, 0.3f}, {noUpperLimitHz, 0.68f, 0.02736f, 0.3f},
};
} // namespace

float ResonanceSuppressorDSP::estimateLongPeakFrequencyHz(const std::array<float, longBinCount>& longDb,
                                                          const std::array<float, longBinCount>& phaseFrequencyHz,
                                                          int bin) const
{
    const float fs = std::max(sampleRate, 1.0f);
    const float binHz = fs / static_cast<float>(longFftSize);
    const int b = std::min(std::max(bin, 1), std::max(std::min(maxLongBin, longBinCount - 1) - 1, 1));
    const auto& offsetRow = bandRow(longPeakTable, static_cast<float>(b) * binHz);
    const float offset =
        parabolicOffset(longDb[(size_t) b - 1], longDb[(size_t) b], longDb[(size_t) b + 1], offsetRow.offsetLimitBins);
    float h = (static_cast<float>(b) + offset) * binHz;

    const float phaseHz = phaseFrequencyHz[(size_t) b];
    if (std::isfinite(phaseHz) && phaseHz >= lowestPeakFrequencyHz && h >= lowestPeakFrequencyHz)
    {
        const auto& row = bandRow(longPeakTable, h);
        const float distance = std::log2(phaseHz / h);
        if (std::abs(distance) <= row.phaseToleranceOct)
            h *= std::exp2(row.phaseExponent * distance);
    }
    return std::max(std::min(h, highestPeakShareOfRate * fs), lowestPeakFrequencyHz);
}
} // namespace orvane
