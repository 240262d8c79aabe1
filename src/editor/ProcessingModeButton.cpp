/*
 * Paints the face for the current mode from one of two images, or draws a plain caption when that
 * image is not valid.
 */
#include "editor/PluginEditor.h"

void OrvaneAudioProcessorEditor::ProcessingModeButton::setModeImages(const juce::Image& precision,
                                                                     const juce::Image& live)
{
    // The order matters: paintButton reads index 0 for precision and index 1 for live.
    modeImages = {precision, live};
}

void OrvaneAudioProcessorEditor::ProcessingModeButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& image = modeImages[liveMode ? 1 : 0];
    if (image.isValid())
    {
        // One cache serves both images, so a mode switch can cost a resample on the next paint.
        scaledFace.draw(g, image, getLocalBounds());
        return;
    }

    g.setColour(juce::Colour(0xEBF1EBE5));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setColour(juce::Colour(0xFF2F2F30));
    g.setFont(juce::Font(juce::jmax(0.36f * (float) getHeight(), 10.0f), juce::Font::plain));
    g.drawText(liveMode ? "Live Mode" : "Precision Mode", getLocalBounds(), juce::Justification::centred, true);
}
