/*
 * Draws a rotary knob as plain vector shapes sized from one radius, back to front: the full track,
 * the value arc over it, the disc and its rim, then the pointer. One angle, interpolated from the
 * slider's position, ends the value arc and aims the pointer, so the two agree.
 */
#include "editor/PluginEditor.h"

namespace
{
juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points up and grows clockwise, as in addCentredArc(), because y runs downwards:
    // radius 10 at a quarter turn gives centre.x + 10, centre.y.
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}
} // namespace

void OrvaneAudioProcessorEditor::FlatKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width,
                                                                       int height, float pos, float startAngle,
                                                                       float endAngle, juce::Slider&)
{
    // The 3 px inset stops at zero: a width of 4 gives an empty area, not a negative one.
    const juce::Rectangle<float> area{(float) x + 3.0f, (float) y + 3.0f, (float) juce::jmax(width - 6, 0),
                                      (float) juce::jmax(height - 6, 0)};
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre();
    const float angle = startAngle + pos * (endAngle - startAngle);

    const float arcRadius = 0.88f * radius;
    // A radius of 40 would give 3.6 px, so the 4 px minimum applies.
    const juce::PathStrokeType arcStroke(juce::jmax(0.09f * radius, 4.0f), juce::PathStrokeType::curved,
                                         juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour(juce::Colour(0xFFCEC8C1));
    g.strokePath(track, arcStroke);

    juce::Path value;
    value.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
    g.setColour(juce::Colour(0xFFF6B915));
    g.strokePath(value, arcStroke);

    const float body = 0.73f * radius;
    const auto bodyArea = juce::Rectangle<float>(2.0f * body, 2.0f * body).withCentre(centre);
    g.setColour(juce::Colour(0xFFF1EBE5));
    g.fillEllipse(bodyArea);
    g.setColour(juce::Colour(0xFFD5CEC6));
    g.drawEllipse(bodyArea, juce::jmax(0.018f * radius, 1.0f));

    g.setColour(juce::Colour(0xFF7D7A75));
    g.drawLine(
        juce::Line<float>(pointOnCircle(centre, 0.24f * body, angle), pointOnCircle(centre, 0.78f * body, angle)),
        juce::jmax(0.026f * radius, 1.5f));
}
