/*
 * Shrinks images by area averaging and keeps the latest result for repeated drawing. The resampler
 * works one axis at a time, first across the rows into a float buffer and then down its columns,
 * with weights worked out beforehand for each axis. The cache resamples in device pixels and hands
 * the image straight to the renderer when it is not being reduced in both directions.
 */
#include "editor/ScaledImageCache.h"

#include <vector>

namespace orvane
{
namespace
{
// One source pixel's part in a destination pixel. The weights for a destination pixel add up to 1
// apart from rounding, so flat colour keeps its value.
struct Tap
{
    int index;
    float weight;
};

// For each destination pixel along one axis: the source pixels it covers and their shares.
std::vector<std::vector<Tap>> footprints(int sourceSize, int destinationSize)
{
    std::vector<std::vector<Tap>> result((size_t) destinationSize);
    // Both sizes must be above zero here; areaResample rejects the rest before calling.
    const double ratio = (double) sourceSize / (double) destinationSize;
    for (int d = 0; d < destinationSize; ++d)
    {
        const double start = d * ratio, end = (d + 1) * ratio;
        for (int s = (int) start; s < sourceSize && s < end; ++s)
        {
            // Source pixel s spans s to s + 1, and its share is the overlap with start to end.
            // Reducing 5 pixels to 2 gives a ratio of 2.5: the first result takes 0.4, 0.4 and 0.2
            // of pixels 0, 1 and 2, the second 0.2, 0.4 and 0.4 of pixels 2, 3 and 4.
            const double share = juce::jmin(end, s + 1.0) - juce::jmax(start, (double) s);
            if (share > 0.0)
                result[(size_t) d].push_back({s, (float) (share / ratio)});
        }
    }
    return result;
}
} // namespace

juce::Image areaResample(const juce::Image& image, int width, int height)
{
    if (!image.isValid() || width <= 0 || height <= 0)
        return {};

    // Premultiplied ARGB throughout, so averaging the bytes channel by channel is exact.
    const auto source = image.convertedToFormat(juce::Image::ARGB);
    const int sourceWidth = source.getWidth(), sourceHeight = source.getHeight();
    const auto columns = footprints(sourceWidth, width);
    const auto rows = footprints(sourceHeight, height);

    // Already at the final width but still at the source height. Floats keep the first pass from
    // rounding, and the zero fill lets it add straight into the buffer.
    std::vector<float> narrowed((size_t) sourceHeight * (size_t) width * 4);
    {
        const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sourceHeight; ++y)
            for (int x = 0; x < width; ++x)
            {
                float* sum = &narrowed[((size_t) y * (size_t) width + (size_t) x) * 4];
                for (const auto& tap : columns[(size_t) x])
                {
                    const juce::uint8* pixel = in.getPixelPointer(tap.index, y);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += tap.weight * (float) pixel[c];
                }
            }
    }

    // Left uncleared, because the loops below write every pixel.
    juce::Image result(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData out(result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            for (const auto& tap : rows[(size_t) y])
            {
                const float* line = &narrowed[((size_t) tap.index * (size_t) width + (size_t) x) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += tap.weight * line[c];
            }
            juce::uint8* pixel = out.getPixelPointer(x, y);
            for (int c = 0; c < 4; ++c)
                pixel[c] = (juce::uint8) juce::jlimit(0, 255, juce::roundToInt(sum[c]));
        }
    return result;
}

void ScaledImageCache::draw(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (!image.isValid() || area.isEmpty())
        return;

    // An area of 100 by 40 at a scale of 1.5 needs a copy of 150 by 60.
    const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt((float) area.getWidth() * deviceScale);
    const int height = juce::roundToInt((float) area.getHeight() * deviceScale);
    if (width >= image.getWidth() || height >= image.getHeight())
    {
        g.drawImage(image, area.toFloat());
        return;
    }

    // Images compare equal when they share the same pixel data, so pixels edited in place do not
    // trigger a rebuild. Keeping source also holds that data alive for the comparison.
    if (image != source || scaled.getWidth() != width || scaled.getHeight() != height)
    {
        source = image;
        scaled = areaResample(image, width, height);
    }
    g.drawImage(scaled, area.toFloat());
}
} // namespace orvane
