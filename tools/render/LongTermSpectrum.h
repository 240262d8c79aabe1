#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace orvane::render
{
// Average power spectrum of a whole signal (channels mixed to mono): 8192-point Hann frames with
// half overlap, scaled so that a full-scale sine reads 0 dB at its frequency.
class LongTermSpectrum
{
  public:
    explicit LongTermSpectrum(double sampleRate);
    ~LongTermSpectrum();

    void add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Level in dB at a frequency (linear between bins), from every frame added so far; a
    // signal shorter than one frame is analysed zero-padded.
    float levelDbAt(double frequencyHz);
    // Mean power level over [lowHz, highHz), or the level at the centre when no bin falls inside.
    float meanLevelDb(double lowHz, double highHz);

    static constexpr int order = 13, size = 1 << order;

  private:
    void analyseFrame();
    void completePartialFrame();

    struct Transform;
    std::unique_ptr<Transform> transform;
    double sampleRate;
    std::vector<float> window, frame, scratch;
    std::vector<double> powerSum;
    int filled = 0;
    juce::int64 frames = 0;
};
} // namespace orvane::render
