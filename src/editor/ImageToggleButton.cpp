/*
 * Paints a switch from the picture of its toggle state, with optional captions on top, or a
 * labelled box when that picture is missing.
 */
#include "editor/PluginEditor.h"

void OrvaneAudioProcessorEditor::ImageToggleButton::setImages(const juce::Image& off, const juce::Image& on)
{
    offImage = off;
    onImage = on;
}

void OrvaneAudioProcessorEditor::ImageToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto& image = getToggleState() ? onImage : offImage;
    if (image.isValid())
    {
        scaledFace.draw(g, image, getLocalBounds());
        // Captions are laid out for the whole window, so drawing them needs the parent's size and
        // this button's position within it; without a parent they are left out.
        if (captionSurface.has_value())
            if (auto* window = getParentComponent())
                orvane::drawCaptions(g, *captionSurface, window->getWidth(), window->getHeight(), getPosition());
        return;
    }

    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x33));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xCC));
    g.setFont(juce::Font());
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred, true);
}
