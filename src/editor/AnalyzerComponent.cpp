#include "editor/AnalyzerComponent.h"

namespace orvane
{
AnalyzerComponent::AnalyzerComponent(AnalyzerDataBridge& dataBridge, juce::AudioProcessorValueTreeState& tree)
    : bridge(&dataBridge), parameters(tree)
{
    setOpaque(false);
}

void AnalyzerComponent::setReductionRangeDb(float rangeDb)
{
    reductionRangeDb = juce::jlimit(1.0f, 48.0f, rangeDb);
    repaint();
}
} // namespace orvane
