// With Sidechain on, the detector listens only to the key: a key that is silent or not connected
// stops every cut. The display says so, rather than leaving the user to wonder why nothing happens.

#include "editor/AnalyzerComponent.h"

#include "editor/CustomLookAndFeel.h"

namespace orvane
{
namespace
{
constexpr const char* noteText = "Sidechain on: no key signal";
// In the grid artwork's pixels: at the top left, clear of the legend at the top right.
constexpr float noteLeft = 20.0f, noteTop = 14.0f, noteHeight = 30.0f, notePad = 12.0f, noteDot = 8.0f;

float noteScale(float width)
{
    return width / (float) analyzerAxes::gridWidth;
}

juce::Font noteFont(float scale)
{
    return interRegularFont(juce::jmax(16.0f * scale, 10.0f));
}
} // namespace

void AnalyzerComponent::updateKeySignalNote()
{
    const bool sidechainOn = sidechainSource != nullptr && sidechainSource->load(std::memory_order_relaxed) >= 0.5f;
    const float keyDb = meterBridge.meters.keyPeakDb;
    const bool silent = sidechainOn && !(keyDb > keySilenceDb); // not a number counts as silence
    keySilentTicks = silent ? juce::jmin(keySilentTicks + 1, keySilenceTicks) : 0;

    // Gaps between the hits of a key (a kick drum) are not a missing key: only a lasting silence shows.
    const bool show = keySilentTicks >= keySilenceTicks;
    if (show == keySignalNoteShown)
        return;
    keySignalNoteShown = show;
    repaint(keySignalNoteArea().expanded(2));
}

juce::Rectangle<int> AnalyzerComponent::keySignalNoteArea() const
{
    const float s = noteScale((float) getWidth());
    const auto font = noteFont(s);
    const float height = juce::jmax(noteHeight * s, font.getHeight() + 6.0f);
    const float pad = juce::jmax(notePad * s, 6.0f);
    const float dot = juce::jmax(noteDot * s, 5.0f);
    const float width = pad + dot + pad * 0.75f + font.getStringWidthFloat(noteText) + pad;
    return juce::Rectangle<float>(noteLeft * s, noteTop * s, width, height).getSmallestIntegerContainer();
}

void AnalyzerComponent::paintKeySignalNote(juce::Graphics& g) const
{
    if (!keySignalNoteShown)
        return;
    const float s = noteScale((float) getWidth());
    const auto font = noteFont(s);
    const auto box = keySignalNoteArea().toFloat();
    const float pad = juce::jmax(notePad * s, 6.0f);
    const float dot = juce::jmax(noteDot * s, 5.0f);
    const float corner = box.getHeight() * 0.5f;

    // The value bubble's colours: a dark plate with an amber edge, light text, and an amber dot.
    g.setColour(juce::Colour(0xEB151312));
    g.fillRoundedRectangle(box, corner);
    g.setColour(juce::Colour(0x8CF6B915));
    g.drawRoundedRectangle(box.reduced(0.5f), corner, 1.0f);
    g.setColour(juce::Colour(0xFFF6B915));
    g.fillEllipse(juce::Rectangle<float>(dot, dot).withCentre({box.getX() + pad + dot * 0.5f, box.getCentreY()}));
    g.setColour(juce::Colour(0xFFF1EBE5));
    g.setFont(font);
    g.drawText(noteText, box.withTrimmedLeft(pad + dot + pad * 0.75f), juce::Justification::centredLeft, false);
}
} // namespace orvane
