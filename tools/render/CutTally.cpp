/*
 * Hands each analysis frame to the resonance tally and then to an optional next listener, and puts
 * the tally's deepest cuts into one sentence.
 */
#include "CutTally.h"

#include "processor/Parameters.h"

namespace orvane::render
{
void CutTally::analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                      const std::array<float, numBands>& q, const std::array<float, numBands>& gainDb)
{
    resonances.addFrame(frequencyHz.data(), q.data(), gainDb.data(), numBands);
    // The next listener gets the same arrays and position unchanged; it is not owned here, so it
    // must outlive the frames.
    if (nextListener != nullptr)
        nextListener->analysisFrameCompleted(streamSamplePosition, frequencyHz, q, gainDb);
}

juce::String CutTally::describe(int maximumCount) const
{
    juce::StringArray named;
    for (const auto& cut : resonances.deepestFirst(maximumCount))
        named.add(orvane::frequencyText((float) cut.frequencyHz) + " (deepest " + juce::String(cut.deepestCutDb, 1) +
                  " dB, average " + juce::String(cut.averageCutDb, 1) + " dB, " +
                  juce::String(juce::roundToInt(cut.timeCutPercent)) + " % of the time)");
    // An empty list gives an empty string, so no bare "Cut most:" is left.
    return named.isEmpty() ? juce::String() : "Cut most: " + named.joinIntoString(", ") + ".";
}
} // namespace orvane::render
