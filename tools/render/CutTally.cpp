#include "CutTally.h"

#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace orvane::render
{
void CutTally::analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                      const std::array<float, numBands>& q, const std::array<float, numBands>& gainDb)
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const float gain = gainDb[b], f = frequencyHz[b];
        if (!(gain < noticeableCutDb) || !(f >= 20.0f) || !(f <= 20000.0f))
            continue;
        const double log2Hz = std::log2((double) f);
        const int index = std::clamp((int) std::floor((log2Hz - std::log2(20.0)) * cellsPerOctave), 0, cellCount - 1);
        auto& cell = cells[(size_t) index];
        cell.weightedLog2Hz += -gain * log2Hz;
        cell.weight += -gain;
        cell.cutSumDb += gain;
        cell.deepestDb = std::min(cell.deepestDb, gain);
        ++cell.cutCount;
        if (cell.lastFrame != frames)
        {
            cell.lastFrame = frames;
            ++cell.framesCut;
        }
    }
    ++frames;
    if (nextListener != nullptr)
        nextListener->analysisFrameCompleted(streamSamplePosition, frequencyHz, q, gainDb);
}

std::vector<CutTally::CutResonance> CutTally::cutMost(int maximumCount) const
{
    std::array<int, cellCount> order{};
    for (int i = 0; i < cellCount; ++i)
        order[(size_t) i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return cells[(size_t) a].deepestDb < cells[(size_t) b].deepestDb; });

    std::vector<CutResonance> found;
    for (int index : order)
    {
        const auto& cell = cells[(size_t) index];
        if (cell.cutCount == 0 || (int) found.size() >= maximumCount)
            break;
        found.push_back({(float) std::exp2(cell.weightedLog2Hz / cell.weight), cell.deepestDb,
                         cell.cutSumDb / cell.cutCount, frames > 0 ? 100.0 * cell.framesCut / (double) frames : 0.0});
    }
    return found;
}

juce::String CutTally::describe(int maximumCount) const
{
    juce::StringArray named;
    for (const auto& cut : cutMost(maximumCount))
        named.add(orvane::frequencyText(cut.centreHz) + " (deepest " + juce::String(cut.deepestDb, 1) +
                  " dB, average " + juce::String(cut.averageDb, 1) + " dB, " +
                  juce::String(juce::roundToInt(cut.percentOfTime)) + " % of the time)");
    return named.isEmpty() ? juce::String() : "Cut most: " + named.joinIntoString(", ") + ".";
}
} // namespace orvane::render
