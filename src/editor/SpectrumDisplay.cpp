#include "editor/SpectrumDisplay.h"

#include "editor/AnalyzerAxes.h"
#include "engine/PeakingBand.h"

#include <cmath>

namespace orvane
{
namespace
{
float held(float v, float lo, float hi)
{
    return v > lo ? (v < hi ? v : hi) : lo; // not-a-number gives lo
}
} // namespace

void SpectrumDisplay::bankResponseDb(const SpectraAndBands& published, DisplaySpectrum& response)
{
    response.fill(0.0f);
    const double sampleRate = published.sampleRate;
    const int count = published.bandCount < 0 ? 0 : std::min(published.bandCount, maxPublishedBands);
    if (!(sampleRate > 0.0) || count == 0)
        return;

    std::array<peakingBand::Coefficients, maxPublishedBands> designs;
    for (int b = 0; b < count; ++b)
    {
        const auto& band = published.bands[(size_t) b];
        auto design = peakingBand::designAsBankRunsIt(sampleRate, band.frequencyHz, band.q, band.gainDb);
        // The bank's filters hold their coefficients as floats, which shifts narrow low bands slightly.
        for (double* c : {&design.b0, &design.b1, &design.b2, &design.a1, &design.a2})
            *c = static_cast<float>(*c);
        designs[(size_t) b] = design;
    }
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const double hz = analyzerPointFrequencyHz(i);
        if (hz >= 0.5 * sampleRate)
            continue;
        // One pair of cosines and one logarithm per point, whatever the number of bands: the cascade's
        // power ratio is the product of the bands' (each within about +-48 dB, so 48 of them stay far
        // inside a double's range).
        const double omega = 2.0 * peakingBand::pi * hz / sampleRate;
        const double cos1 = std::cos(omega), cos2 = std::cos(2.0 * omega);
        double ratio = 1.0;
        for (int b = 0; b < count; ++b)
            ratio *= peakingBand::powerRatio(designs[(size_t) b], cos1, cos2);
        response[(size_t) i] = static_cast<float>(10.0 * std::log10(ratio));
    }
}

void SpectrumDisplay::smoothAcrossFrequency(const DisplaySpectrum& levels, DisplaySpectrum& smoothed)
{
    // Running sums of power, so the cost does not grow with the window.
    std::array<double, analyzerPointCount + 1> sum{};
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const float level = levels[(size_t) i];
        const double power = level > spectrumFloorDb ? std::pow(10.0, 0.1 * level) : 0.0;
        sum[(size_t) i + 1] = sum[(size_t) i] + power;
    }
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const int lo = std::max(i - smoothingHalfWidth, 0),
                  hi = std::min(i + smoothingHalfWidth, analyzerPointCount - 1);
        const double mean = (sum[(size_t) hi + 1] - sum[(size_t) lo]) / (hi - lo + 1);
        const double db = mean > 0.0 ? 10.0 * std::log10(mean) : spectrumFloorDb;
        smoothed[(size_t) i] = db > spectrumFloorDb ? static_cast<float>(db) : spectrumFloorDb;
    }
}

float SpectrumDisplay::gridYForLevel(float levelDb)
{
    const float top = analyzerAxes::y.back(), bottom = analyzerAxes::y.front();
    const float share = (topLineDb - held(levelDb, bottomLineDb, topLineDb)) / (topLineDb - bottomLineDb);
    return top + share * (bottom - top);
}

void SpectrumDisplay::tick(const AnalyzerSnapshot& latest, bool newPublication, SpectrumView view)
{
    changed = false;
    if (view == SpectrumView::off)
    {
        changed = primed;
        primed = false;
        lastView = view;
        return;
    }

    if (view != lastView)
    {
        primed = false; // another source, or the output newly shown: start from the present picture
        lastView = view;
    }
    smoothAcrossFrequency(view == SpectrumView::key ? latest.keySpectrumDb : latest.inputSpectrumDb, target);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const float t = target[i];
        float s = primed ? shown[i] : t;
        s += (t - s) * (t > s ? risingShare : fallingShare);
        if (std::abs(t - s) < settledDb)
            s = t;
        changed = changed || s != shown[i];
        shown[i] = s;
    }

    const bool showOutput = view == SpectrumView::inputAndOutput;
    if (showOutput && (newPublication || !primed))
        bankResponseDb(latest, responseDb);
    if (showOutput)
        for (size_t i = 0; i < output.size(); ++i)
        {
            const float level = shown[i] > spectrumFloorDb ? shown[i] + responseDb[i] : spectrumFloorDb;
            const float o = held(level, spectrumFloorDb, spectrumCeilingDb);
            changed = changed || o != output[i];
            output[i] = o;
        }
    changed = changed || !primed;
    primed = true;
}
} // namespace orvane
