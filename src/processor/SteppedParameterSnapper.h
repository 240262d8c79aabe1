#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace orvane
{
// On/off and choice parameters hold nothing but their steps. A host may write any normalised value
// to one (0.4989 to a switch); the saved state keeps the step, so a parameter that kept the raw
// number would read back differently once that state is restored. Every value written is snapped
// at once. The host is told the step from the message thread a moment later: a format wrapper
// ignores changes a parameter makes while the host's own value is being delivered to it.
class SteppedParameterSnapper : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
  public:
    explicit SteppedParameterSnapper(juce::AudioProcessor& processor);
    ~SteppedParameterSnapper() override;

  private:
    static constexpr int maximumParameters = 64;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    void timerCallback() override;

    // Indexed by the host's parameter index; null for continuous parameters.
    std::array<juce::RangedAudioParameter*, maximumParameters> stepped{};
    std::array<std::atomic<bool>, maximumParameters> hostNeedsStep{};

    JUCE_DECLARE_NON_COPYABLE(SteppedParameterSnapper)
};
} // namespace orvane
