// The nine knobs and the value bubble shown beside the one in use.

#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/ValuePopupGeometry.h"

#include <cmath>
#include <utility>

namespace orvane
{
float valuePopupFontHeight(float scale)
{
    return juce::jmax(18.0f * scale, 10.0f);
}

ValuePopupGeometry valuePopupGeometry(juce::Rectangle<int> knob, float textWidth, int editorWidth, float s,
                                      const std::vector<juce::Rectangle<float>>& keepClear)
{
    ValuePopupGeometry geometry;
    geometry.pad = juce::jmax(16.0f * s, 9.0f);
    geometry.cornerRadius = juce::jmax(9.0f * s, 5.0f);

    const float boxWidth = juce::jlimit(52.0f * s, 112.0f * s, 2.0f * geometry.pad + textWidth);
    const float boxHeight = juce::jmax(32.0f * s, 20.0f);
    const float gap = juce::jmax(8.0f * s, 4.0f);
    const float pointerDepth = 5.0f * s;
    const float lowestX = 4.0f, highestX = (float) editorWidth - boxWidth - 4.0f;

    const float cx = (float) knob.getX() + (float) knob.getWidth() * 0.5f;
    float x = cx - boxWidth * 0.5f;
    x = x < lowestX ? lowestX : juce::jmin(x, highestX);
    float y = (float) knob.getY() - boxHeight - gap;
    if (y < 4.0f)
        y = (float) knob.getBottom() + gap;

    // What a box at (left, top) would cover, pointer included, and the captions it would meet.
    const auto coverAt = [&](float left, float top)
    { return juce::Rectangle<float>(left, top, boxWidth, boxHeight + pointerDepth + 0.5f); };
    const auto captionsMet = [&](juce::Rectangle<float> cover)
    {
        juce::Rectangle<float> met;
        for (const auto& caption : keepClear)
            if (caption.intersects(cover))
                met = met.isEmpty() ? caption : met.getUnion(caption);
        return met;
    };

    if (const auto met = captionsMet(coverAt(x, y)); !met.isEmpty())
    {
        // Lower, to just under them, while the box stays above the knob's arc: a round knob leaves its
        // bounds' top few pixels empty, and the pointer may reach into them too.
        const float lowered = met.getBottom();
        // Sideways: past the captions' right or left end, whichever moves it less.
        const float toRight = met.getRight() + gap, toLeft = met.getX() - gap - boxWidth;
        const float sideways = std::abs(toRight - x) <= std::abs(toLeft - x) ? toRight : toLeft;
        const float otherSide = sideways == toRight ? toLeft : toRight;
        const float below = (float) knob.getBottom() + gap;

        const std::pair<float, float> candidates[] = {{x, lowered}, {sideways, y}, {otherSide, y}, {x, below}};
        for (const auto& [left, top] : candidates)
        {
            const float knobTopMargin = 0.03f * (float) knob.getHeight();
            const bool clearOfKnob =
                top + boxHeight <= (float) knob.getY() + knobTopMargin || top >= (float) knob.getBottom();
            if (left >= lowestX && left <= highestX && top >= 4.0f && clearOfKnob &&
                captionsMet(coverAt(left, top)).isEmpty())
            {
                x = left;
                y = top;
                break;
            }
        }
    }
    geometry.box = {x, y, boxWidth, boxHeight};

    // The pointer always hangs under the box, also when the box sits below the knob or beside it.
    const float base = y + boxHeight - 0.5f;
    const float inset = juce::jmin(geometry.cornerRadius + 5.0f * s, boxWidth * 0.5f);
    const float px = cx < x || cx > x + boxWidth ? juce::jlimit(x + inset, x + boxWidth - inset, cx) : cx;
    geometry.pointerLeft = {px - 5.0f * s, base};
    geometry.pointerRight = {px + 5.0f * s, base};
    geometry.pointerTip = {px, base + pointerDepth};

    const float margin = (float) layout::roundHalfEven(0.55f * geometry.pad);
    geometry.textArea =
        juce::Rectangle<float>(x + margin, y, juce::jmax(boxWidth - 2.0f * margin, 0.0f), boxHeight).toNearestInt();
    return geometry;
}

juce::Rectangle<float> valuePopupCover(const ValuePopupGeometry& geometry)
{
    return geometry.box.getUnion({geometry.pointerLeft, geometry.pointerTip})
        .getUnion({geometry.pointerRight, geometry.pointerTip});
}
} // namespace orvane

void OrvaneAudioProcessorEditor::configureKnob(juce::Slider& knob)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob.setLookAndFeel(&flatKnobLookAndFeel);
    knob.setWantsKeyboardFocus(true); // arrow keys step it; Tab moves on to the next knob
    knob.setScrollWheelEnabled(true);
    knob.setMouseDragSensitivity(230);

    knob.onDragStart = [this, &knob] { refreshValuePopup(knob); };
    knob.onDragEnd = [this, &knob] { refreshValuePopup(knob); };
    // Only a change the user is making pops the bubble, not automation or a preset load.
    knob.onValueChange = [this, &knob]
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.getComponentUnderMouse() == &knob && (source.isDragging() || !source.isTouch()))
            {
                refreshValuePopup(knob);
                return;
            }
    };
}

void OrvaneAudioProcessorEditor::refreshValuePopup(juce::Slider& knob)
{
    valuePopupSlider = &knob;
    valuePopupText = formatKnobTooltipValue(knob);
    valuePopupShownMs = juce::Time::getMillisecondCounter();
    valuePopupVisible = true;
    repaintValuePopup();
}

juce::Rectangle<float> OrvaneAudioProcessorEditor::getValuePopupBubble() const
{
    if (!valuePopupVisible || valuePopupSlider == nullptr || valuePopupText.isEmpty())
        return {};
    const float s = juce::jmin((float) getWidth() / (float) orvane::layout::designWidth,
                               (float) getHeight() / (float) orvane::layout::designHeight);
    const auto font = orvane::interRegularFont(orvane::valuePopupFontHeight(s));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, valuePopupText, 0.0f, 0.0f);
    const float textWidth = glyphs.getBoundingBox(0, -1, true).getWidth();
    return orvane::valuePopupCover(
        orvane::valuePopupGeometry(valuePopupSlider->getBounds(), textWidth, getWidth(), s, captionAreas));
}

juce::Rectangle<int> OrvaneAudioProcessorEditor::valuePopupArea() const
{
    const auto bubble = getValuePopupBubble();
    if (bubble.isEmpty())
        return {};
    // The shadow spreads its radius around the box, shifted by its offset; the pointer hangs below.
    const float s = juce::jmin((float) getWidth() / (float) orvane::layout::designWidth,
                               (float) getHeight() / (float) orvane::layout::designHeight);
    const int shadowReach = orvane::layout::roundHalfEven(10.0f * s) + orvane::layout::roundHalfEven(2.0f * s) + 2;
    return bubble.getSmallestIntegerContainer().expanded(shadowReach);
}

void OrvaneAudioProcessorEditor::repaintValuePopup()
{
    // Where the bubble was and where it is now; nothing else of the editor changes with it.
    const auto area = valuePopupArea();
    if (area == valuePopupRequestedArea && !area.isEmpty())
    {
        repaint(area);
        return;
    }
    if (!valuePopupRequestedArea.isEmpty())
        repaint(valuePopupRequestedArea);
    if (!area.isEmpty())
        repaint(area);
    valuePopupRequestedArea = area;
}

juce::String OrvaneAudioProcessorEditor::formatKnobTooltipValue(const juce::Slider& slider) const
{
    const double v = slider.getValue();
    // Zero decimals asks the string conversion for its general form: "160", "35", "55.3".
    const auto general = [](double value) { return juce::String(value, 0); };

    if (&slider == &depthKnob || &slider == &sensitivityKnob || &slider == &sharpnessKnob ||
        &slider == &isolationKnob || &slider == &mixKnob)
        return (v < 10.0 ? juce::String(v, 1) : general(v)) + " %";
    if (&slider == &maxCutKnob || &slider == &outputKnob)
        return juce::String(v, 1) + " dB";
    if (&slider == &attackKnob || &slider == &releaseKnob)
        return (v < 0.1 ? juce::String(v, 2) : v < 10.0 ? juce::String(v, 1) : general(v)) + " ms";
    return juce::String(v, 1);
}

void OrvaneAudioProcessorEditor::drawValuePopup(juce::Graphics& g)
{
    if (!valuePopupVisible || valuePopupSlider == nullptr || valuePopupText.isEmpty())
        return;

    const float s = juce::jmin((float) getWidth() / (float) orvane::layout::designWidth,
                               (float) getHeight() / (float) orvane::layout::designHeight);
    const auto font = orvane::interRegularFont(orvane::valuePopupFontHeight(s));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, valuePopupText, 0.0f, 0.0f);
    const float textWidth = glyphs.getBoundingBox(0, -1, true).getWidth();

    const auto geometry =
        orvane::valuePopupGeometry(valuePopupSlider->getBounds(), textWidth, getWidth(), s, captionAreas);
    const auto& box = geometry.box;

    juce::DropShadow(juce::Colour(0x38000000), orvane::layout::roundHalfEven(10.0f * s),
                     {0, orvane::layout::roundHalfEven(2.0f * s)})
        .drawForRectangle(g, box.toNearestInt());

    const juce::Colour fill(0xEB151312);
    g.setColour(fill);
    g.fillRoundedRectangle(box, geometry.cornerRadius);
    g.setColour(juce::Colour(0x8CF6B915));
    g.drawRoundedRectangle({box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax(box.getWidth() - 1.0f, 0.0f),
                            juce::jmax(box.getHeight() - 1.0f, 0.0f)},
                           geometry.cornerRadius, 1.0f);

    juce::Path pointer;
    pointer.addTriangle(geometry.pointerLeft, geometry.pointerRight, geometry.pointerTip);
    g.setColour(fill);
    g.fillPath(pointer);
    g.setColour(juce::Colour(0x73F6B915));
    g.strokePath(pointer, juce::PathStrokeType(1.0f));

    g.setColour(juce::Colour(0xFFF1EBE5));
    g.setFont(font);
    g.drawFittedText(valuePopupText, geometry.textArea, juce::Justification::centred, 1);
}

void OrvaneAudioProcessorEditor::timerCallback()
{
    showingWatcher.check(); // a minimised window is not reported everywhere
    updatePresetBar();

    if (!valuePopupVisible || valuePopupSlider == nullptr)
        return;

    // The bubble stays while the knob is held and goes 850 ms after the last change; a bubble that
    // stays as it is needs no drawing.
    const juce::uint32 age = juce::Time::getMillisecondCounter() - valuePopupShownMs;
    if (!valuePopupSlider->isMouseButtonDown() && age > 850u)
    {
        valuePopupVisible = false;
        valuePopupSlider = nullptr;
        repaintValuePopup();
    }
}
