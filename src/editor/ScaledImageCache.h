#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane
{
// The image scaled down with an area filter: every source pixel counts with the share of it that
// falls into each destination pixel, so thin lines and small text survive large reductions.
juce::Image areaResample(const juce::Image& source, int width, int height);

// Draws artwork that is larger than where it goes. The renderer's bilinear filter samples only a
// few source pixels per screen pixel, which breaks up the 1-pixel lines and small captions of the
// design-size artwork at the smaller window sizes; so a copy filtered for the device pixel size
// is kept, and rebuilt only when that size or the image changes.
class ScaledImageCache
{
  public:
    void draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);

  private:
    juce::Image source;
    juce::Image scaled;
};
} // namespace orvane
