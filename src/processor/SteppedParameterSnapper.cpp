#include "processor/SteppedParameterSnapper.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int hostUpdateIntervalMs = 50;

bool isStepped(const juce::AudioProcessorParameter& parameter)
{
    return parameter.isBoolean() || dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr;
}
} // namespace

SteppedParameterSnapper::SteppedParameterSnapper(juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    jassert(parameters.size() <= maximumParameters);
    for (int i = 0; i < std::min(parameters.size(), maximumParameters); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        if (ranged == nullptr || !isStepped(*ranged))
            continue;
        stepped[(size_t) i] = ranged;
        ranged->addListener(this);
    }
    startTimer(hostUpdateIntervalMs);
}

SteppedParameterSnapper::~SteppedParameterSnapper()
{
    stopTimer();
    for (auto* parameter : stepped)
        if (parameter != nullptr)
            parameter->removeListener(this);
}

// Runs on whichever thread wrote the value, the audio thread included: no allocation, no lock.
void SteppedParameterSnapper::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!juce::isPositiveAndBelow(parameterIndex, maximumParameters))
        return;
    auto* parameter = stepped[(size_t) parameterIndex];
    if (parameter == nullptr)
        return;
    const float step = parameter->convertTo0to1(parameter->convertFrom0to1(newValue));
    if (step == newValue)
        return;

    // A choice keeps its index already; a switch keeps whatever number it was given. Replace that
    // number unless a later write has replaced it first.
    const float held = parameter->getValue();
    if (held != step && (held == newValue || !std::isfinite(held)))
        static_cast<juce::AudioProcessorParameter&>(*parameter).setValue(step);
    hostNeedsStep[(size_t) parameterIndex].store(true, std::memory_order_release);
}

void SteppedParameterSnapper::timerCallback()
{
    for (size_t i = 0; i < stepped.size(); ++i)
    {
        if (stepped[i] == nullptr || !hostNeedsStep[i].exchange(false, std::memory_order_acquire))
            continue;
        // The value is already the step; notifying the host with it brings the host's copy in line.
        stepped[i]->setValueNotifyingHost(stepped[i]->getValue());
    }
}
} // namespace orvane
