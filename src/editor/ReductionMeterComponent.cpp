/*
 * Shows gain reduction as one frame of a vertical filmstrip. A timer polls the bridge and smooths
 * the reading, and paint picks its frame from that same smoothed value. The bridge is held by
 * pointer and must outlive the component.
 */
#include "editor/PluginEditor.h"

using ReductionMeter = OrvaneAudioProcessorEditor::ReductionMeterComponent;

ReductionMeter::ReductionMeterComponent(orvane::AnalyzerDataBridge& meterBridge) : bridge(&meterBridge)
{
    setInterceptsMouseClicks(false, false);
    startTimer(tickMs);
}

ReductionMeter::~ReductionMeterComponent()
{
    stopTimer();
}

int ReductionMeter::frameIndexFor(float reductionDb)
{
    // Negative and non-finite values land on frame 0, and anything at or above fullScaleDb on the
    // last frame.
    const float fraction = std::isfinite(reductionDb) ? juce::jlimit(0.0f, 1.0f, reductionDb / fullScaleDb) : 0.0f;
    return juce::jlimit(0, frameCount - 1, juce::roundToInt(fraction * (float) (frameCount - 1)));
}

void ReductionMeter::timerCallback()
{
    const float reading = bridge->meters.load().gainReductionDb;
    const float target = std::isfinite(reading) ? juce::jlimit(0.0f, fullScaleDb, reading) : 0.0f;
    const float previous = displayedReductionDb;
    // Rises faster than it falls: within full scale, a jump from 0 to 10 shows 4.8 then about 7.3,
    // while a drop from 10 to 0 shows 8.2 then about 6.7.
    const float k = target > previous ? 0.48f : 0.18f;
    displayedReductionDb = previous + (target - previous) * k;

    // Only a new frame is drawn: a settled meter, or one moving within its frame, costs no drawing.
    const int frame = frameIndexFor(displayedReductionDb);
    if (frame != requestedFrame)
    {
        requestedFrame = frame;
        repaint();
    }
}

void ReductionMeter::paint(juce::Graphics& g)
{
    if (!filmstrip.isValid() || filmstrip.getHeight() < frameCount)
        return;

    // Whole rows only: any remainder at the bottom of the strip is ignored.
    const int frameHeight = filmstrip.getHeight() / frameCount;
    const int index = frameIndexFor(displayedReductionDb);
    g.drawImage(filmstrip, 0, 0, getWidth(), getHeight(), 0, index * frameHeight, filmstrip.getWidth(), frameHeight);
}
