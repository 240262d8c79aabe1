#pragma once

#include "editor/AnalyzerAxes.h"
#include "engine/AnalyzerDataBridge.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane
{
// The spectrum display over the grid artwork: reduction curve, guide curves and guide band nodes.
// For now it only holds its place in the window and its settings; it draws transparently, so the
// grid painted by the editor shows through.
class AnalyzerComponent : public juce::Component
{
public:
    static constexpr std::array<float, 11> axisFrequencies = analyzerAxes::frequencies;
    static constexpr std::array<float, 11> axisX = analyzerAxes::x;
    static constexpr std::array<float, 11> axisDb = analyzerAxes::db;
    static constexpr std::array<float, 11> axisY = analyzerAxes::y;

    AnalyzerComponent(AnalyzerDataBridge& bridge, juce::AudioProcessorValueTreeState& parameters);

    void setReductionRangeDb(float rangeDb);
    float getReductionRangeDb() const { return reductionRangeDb; }

    void setEditingEnabled(bool shouldAllowEditing) { editingEnabled = shouldAllowEditing; }
    bool isEditingEnabled() const { return editingEnabled; }

private:
    AnalyzerDataBridge* bridge;
    juce::AudioProcessorValueTreeState& parameters;
    float reductionRangeDb = 18.0f;
    bool editingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalyzerComponent)
};
} // namespace orvane
