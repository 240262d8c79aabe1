/*
 * Paints a push button from the pressed, hover or idle picture, in that order of preference; a
 * state whose picture is missing falls back to the idle one.
 */
#include "editor/PluginEditor.h"

void OrvaneAudioProcessorEditor::ImageMomentaryButton::setImages(const juce::Image& idle, const juce::Image& hover,
                                                                 const juce::Image& down)
{
    idleImage = idle;
    hoverImage = hover;
    downImage = down;
}

void OrvaneAudioProcessorEditor::ImageMomentaryButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Image* image = &idleImage;
    if (down && downImage.isValid())
        image = &downImage;
    else if (highlighted && hoverImage.isValid())
        image = &hoverImage;

    if (image->isValid())
    {
        scaledFace.draw(g, *image, getLocalBounds());
        return;
    }
    // Reached when the idle picture itself is missing: a faint ellipse keeps the button visible.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x1A));
    g.fillEllipse(getLocalBounds().toFloat());
}
