/*
 * Draws one fixed-size image from a ReportContent: a time-frequency map of the cut above, the
 * input and output spectra below. drawReductionReport fills the page, writes the map's pixels
 * straight into the bitmap, and only then opens the Graphics context that draws titles, axes and
 * curves. Both plots share the same left edge, width and frequency limits, but frequency runs
 * upwards in the map and to the right in the spectra. Positions come from the constants in
 * reportLayout, so a layout change there moves the drawing and its labels together.
 */
#include "ReductionReport.h"

#include <cmath>

// Drawing of the --report image; the layout constants are in ReportLayout.h.
namespace orvane::render
{
namespace
{
using namespace reportLayout;

const juce::Colour pageColour{0xff15181d};
const juce::Colour mapBackground{0xff0b0e14};
const juce::Colour textColour{0xffd8dde6};
const juce::Colour dimTextColour{0xff9aa3b2};
// The first byte is alpha, so grid lines are about a quarter opaque and let the plot show through.
const juce::Colour gridColour{0x40ffffff};
const juce::Colour inputColour{0xff6fa8dc};
const juce::Colour outputColour{0xfff0a040};

// Cut colours: the map's background at no cut, brightening monotonically to pale yellow at 18 dB.
struct ColourStop
{
    // Position from 0 to 1, where 1 stands for fullScaleCutDb: 0.15 is a cut of 2.7 dB. Stops must
    // rise strictly, since cutColour divides by the gap between neighbours.
    float amount;
    juce::uint32 argb;
};
// The first steps are steep so that a cut of a decibel or two already stands out.
constexpr ColourStop cutPalette[] = {
    {0.0f, 0xff0b0e14},  {0.03f, 0xff3a1670}, {0.15f, 0xff9a2a9a},
    {0.35f, 0xffe0485a}, {0.6f, 0xfff8a030},  {1.0f, 0xfffff4b8},
};

juce::Colour cutColour(float amount)
{
    // A NaN or infinite amount is drawn as no cut; other values are clamped to the palette.
    const float a = juce::jlimit(0.0f, 1.0f, std::isfinite(amount) ? amount : 0.0f);
    for (size_t s = 1; s < std::size(cutPalette); ++s)
        if (a <= cutPalette[s].amount)
        {
            const auto& lo = cutPalette[s - 1];
            const auto& hi = cutPalette[s];
            // Blends linearly between two stops: an amount of 0.25 lies between 0.15 and 0.35, so
            // t is 0.5.
            const float t = (a - lo.amount) / (hi.amount - lo.amount);
            return juce::Colour(lo.argb).interpolatedWith(juce::Colour(hi.argb), t);
        }
    // Not reached while the last stop is 1, because the clamped amount always meets it in the
    // loop.
    return juce::Colour(cutPalette[std::size(cutPalette) - 1].argb);
}

// x of a frequency on the shared log axis.
float frequencyX(double hz)
{
    // Equal ratios take equal widths: 20 Hz falls at x = 80, 200 Hz a third of the way along at
    // 440, and 20 kHz at 1160, one pixel past the plot. Callers therefore clamp before drawing a
    // line.
    return static_cast<float>(plotLeft + std::log(hz / lowestHz) / std::log(highestHz / lowestHz) * plotWidth);
}

double frequencyAtX(double x)
{
    // Inverse of frequencyX, used to find the band a pixel column covers.
    return lowestHz * std::pow(highestHz / lowestHz, (x - plotLeft) / plotWidth);
}

constexpr double axisFrequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

juce::String frequencyLabel(double hz)
{
    // 500 becomes "500" and 2000 becomes "2k". No decimals are kept, so the axis frequencies must
    // be whole kilohertz from 1000 up.
    return hz >= 1000.0 ? juce::String(hz / 1000.0, 0) + "k" : juce::String(hz, 0);
}

// Seconds between time ticks: about eight ticks across the map.
double timeTickStep(double seconds)
{
    // Takes the smallest step that gives at most ten intervals. For 45 s a step of 2 would give
    // 22.5, so 5 is chosen, with 9 intervals. Beyond 6000 s the fallback below applies.
    for (const double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (seconds / step <= 10.0)
            return step;
    return 1800.0;
}

juce::String timeLabel(double seconds, double step)
{
    return juce::String(seconds, step < 1.0 ? 1 : 0);
}

void drawVerticalText(juce::Graphics& g, const juce::String& text, float centreX, float centreY)
{
    juce::Graphics::ScopedSaveState state(g);
    // A quarter turn anticlockwise about the text's centre, so it reads upwards. The box is laid
    // out unrotated, and the saved state keeps the turn from affecting later drawing.
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centreX, centreY));
    g.drawText(text, juce::Rectangle<float>(200.0f, 18.0f).withCentre({centreX, centreY}),
               juce::Justification::centred);
}

// One pixel per map cell, written before any Graphics context draws on the image.
void paintCutPixels(juce::Image& image, const ReportContent& content)
{
    juce::Image::BitmapData pixels(image, plotLeft, mapTop, plotWidth, mapHeight, juce::Image::BitmapData::writeOnly);
    // The map is stored row by row, top row first, and must hold plotWidth * mapHeight values; the
    // index is not checked. Pixel coordinates are relative to the plot's corner, not to the image.
    for (int row = 0; row < mapHeight; ++row)
        for (int column = 0; column < plotWidth; ++column)
            pixels.setPixelColour(column, row, cutColour(content.cutMap[(size_t) (row * plotWidth + column)]));
}

void drawCutMapAxes(juce::Graphics& g, const ReportContent& content)
{
    g.setFont(13.0f);
    const float bottom = static_cast<float>(mapTop + mapHeight);
    for (const double hz : axisFrequencies)
    {
        const double u = std::log(hz / lowestHz) / std::log(highestHz / lowestHz);
        // Log position counted from the bottom. 20 Hz would land just below the map, so it is held
        // half a pixel inside, on the last row.
        const float y = static_cast<float>(mapTop + std::min((1.0 - u) * mapHeight, mapHeight - 0.5));
        g.setColour(gridColour);
        g.drawHorizontalLine(static_cast<int>(y), plotLeft - 5.0f, static_cast<float>(plotLeft));
        g.setColour(dimTextColour);
        g.drawText(frequencyLabel(hz), juce::Rectangle<float>(plotLeft - 50.0f, y - 8.0f, 42.0f, 16.0f),
                   juce::Justification::centredRight);
    }

    // An empty output would otherwise divide by zero below.
    const double seconds = std::max(content.durationSeconds, 1.0e-3);
    const double step = timeTickStep(seconds);
    // The small tolerance keeps the final tick when repeated adding of a step such as 0.1 drifts
    // slightly past the end.
    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        const float x = static_cast<float>(plotLeft + t / seconds * plotWidth);
        g.setColour(gridColour);
        // The last tick is pulled back onto the plot's final column, while its label stays centred
        // on the true position.
        g.drawVerticalLine(static_cast<int>(std::min(x, plotLeft + plotWidth - 1.0f)), bottom, bottom + 5.0f);
        g.setColour(dimTextColour);
        g.drawText(timeLabel(t, step), juce::Rectangle<float>(x - 30.0f, bottom + 6.0f, 60.0f, 16.0f),
                   juce::Justification::centred);
    }

    g.setColour(textColour);
    g.setFont(14.0f);
    g.drawText("time, s", juce::Rectangle<float>(plotLeft, bottom + 24.0f, plotWidth, 18.0f),
               juce::Justification::centred);
    drawVerticalText(g, "frequency, Hz", 18.0f, mapTop + mapHeight * 0.5f);

    // Colour scale, 0 dB at the bottom.
    for (int y = 0; y < mapHeight; ++y)
    {
        // Dividing by one less than the height makes both ends exact: the top row is a full cut
        // and the bottom row is none.
        g.setColour(cutColour(1.0f - static_cast<float>(y) / (mapHeight - 1)));
        g.fillRect(scaleLeft, mapTop + y, scaleWidth, 1);
    }
    g.setFont(13.0f);
    for (int db = 0; db <= 18; db += 6)
    {
        // Follows the same scale as the colour strip, so 6 dB sits a third of the way up. The
        // loop's upper limit of 18 has to match fullScaleCutDb.
        const float y = mapTop + (1.0f - static_cast<float>(db) / fullScaleCutDb) * (mapHeight - 1);
        g.setColour(dimTextColour);
        g.drawText(juce::String(db), juce::Rectangle<float>(scaleLeft + scaleWidth + 4.0f, y - 8.0f, 40.0f, 16.0f),
                   juce::Justification::centredLeft);
    }
    g.setColour(textColour);
    drawVerticalText(g, "cut, dB", imageWidth - 12.0f, mapTop + mapHeight * 0.5f);
}

void drawSpectra(juce::Graphics& g, const ReportContent& content)
{
    const juce::Rectangle<float> plot(plotLeft, spectrumTop, plotWidth, spectrumHeight);
    g.setColour(mapBackground);
    g.fillRect(plot);

    // One level per pixel column: the mean power of the bins the column covers.
    std::vector<float> inputDb((size_t) plotWidth), outputDb((size_t) plotWidth);
    float loudest = -200.0f;
    for (int column = 0; column < plotWidth; ++column)
    {
        // Each column ends where the next begins, so no frequency is skipped or counted twice. The
        // first one covers about 20 to 20.13 Hz.
        const double lo = frequencyAtX(plotLeft + column), hi = frequencyAtX(plotLeft + column + 1);
        inputDb[(size_t) column] = content.input->meanLevelDb(lo, hi);
        outputDb[(size_t) column] = content.output->meanLevelDb(lo, hi);
        loudest = std::max({loudest, inputDb[(size_t) column], outputDb[(size_t) column]});
    }
    // Rounds the loudest level up to a multiple of ten and adds ten for headroom: -23 dB gives a
    // top of -10. Near silence the floor of -100 puts the top at -90, so the axis stays in a
    // readable range.
    const float topDb = std::ceil(std::max(loudest, -100.0f) / 10.0f) * 10.0f + 10.0f;
    constexpr float rangeDb = 90.0f;
    // Levels outside the 90 dB range are held at the plot's edge.
    const auto yOf = [&](float db)
    { return plot.getY() + juce::jlimit(0.0f, 1.0f, (topDb - db) / rangeDb) * plot.getHeight(); };

    g.setFont(13.0f);
    // The extra 0.1 makes sure the lowest line is drawn, giving ten lines in all.
    for (float db = topDb; db >= topDb - rangeDb - 0.1f; db -= 10.0f)
    {
        const float y = yOf(db);
        g.setColour(gridColour);
        g.drawHorizontalLine(static_cast<int>(std::min(y, plot.getBottom() - 1.0f)), plot.getX() - 5.0f,
                             plot.getRight());
        g.setColour(dimTextColour);
        g.drawText(juce::String(static_cast<int>(db)), juce::Rectangle<float>(plotLeft - 50.0f, y - 8.0f, 42.0f, 16.0f),
                   juce::Justification::centredRight);
    }
    for (const double hz : axisFrequencies)
    {
        const float x = frequencyX(hz);
        g.setColour(gridColour);
        g.drawVerticalLine(static_cast<int>(std::min(x, plot.getRight() - 1.0f)), plot.getY(), plot.getBottom() + 5.0f);
        g.setColour(dimTextColour);
        g.drawText(frequencyLabel(hz), juce::Rectangle<float>(x - 30.0f, plot.getBottom() + 6.0f, 60.0f, 16.0f),
                   juce::Justification::centred);
    }

    // The output comes second, so its curve lies on top where the two meet.
    for (const auto& [levels, colour] : {std::pair<const std::vector<float>*, juce::Colour>{&inputDb, inputColour},
                                         std::pair<const std::vector<float>*, juce::Colour>{&outputDb, outputColour}})
    {
        juce::Path curve;
        for (int column = 0; column < plotWidth; ++column)
        {
            // The half pixel puts each point in the middle of its column.
            const juce::Point<float> p(static_cast<float>(plotLeft + column) + 0.5f, yOf((*levels)[(size_t) column]));
            if (column == 0)
                curve.startNewSubPath(p);
            else
                curve.lineTo(p);
        }
        juce::Graphics::ScopedSaveState state(g);
        // A curve held at the edge would spill half its stroke outside the plot. The clip ends
        // with each pass, so the legend and labels are not cut off.
        g.reduceClipRegion(plot.toNearestInt());
        g.setColour(colour);
        g.strokePath(curve, juce::PathStrokeType(1.5f));
    }

    // Legend, top right inside the plot.
    const juce::Rectangle<float> legend(plot.getRight() - 150.0f, plot.getY() + 10.0f, 140.0f, 46.0f);
    // Painted after the curves and nearly opaque, so the names stay readable over them.
    g.setColour(pageColour.withAlpha(0.85f));
    g.fillRect(legend);
    g.setFont(13.0f);
    int line = 0;
    for (const auto& [name, colour] : {std::pair<const char*, juce::Colour>{"input", inputColour},
                                       std::pair<const char*, juce::Colour>{"output", outputColour}})
    {
        // Rows are 18 pixels apart, starting 8 and 26 below the box's top; a third entry would
        // need a taller legend.
        const float y = legend.getY() + 8.0f + 18.0f * static_cast<float>(line++);
        g.setColour(colour);
        g.fillRect(legend.getX() + 10.0f, y + 6.0f, 24.0f, 3.0f);
        g.setColour(textColour);
        g.drawText(name, juce::Rectangle<float>(legend.getX() + 42.0f, y, 90.0f, 16.0f),
                   juce::Justification::centredLeft);
    }

    g.setColour(textColour);
    g.setFont(14.0f);
    g.drawText("frequency, Hz", juce::Rectangle<float>(plotLeft, plot.getBottom() + 24.0f, plotWidth, 18.0f),
               juce::Justification::centred);
    drawVerticalText(g, "level, dB (full-scale sine = 0)", 18.0f, plot.getCentreY());
}
} // namespace

juce::Image drawReductionReport(const ReportContent& content)
{
    // The pixels start uncleared because the next line fills the whole image.
    juce::Image image(juce::Image::RGB, imageWidth, imageHeight, false);
    image.clear(image.getBounds(), pageColour);
    paintCutPixels(image, content);

    juce::Graphics g(image);

    g.setColour(textColour);
    g.setFont(juce::Font(17.0f, juce::Font::bold));
    g.drawText(content.title, juce::Rectangle<int>(plotLeft, 8, plotWidth, 22), juce::Justification::centredLeft);
    g.setFont(14.0f);
    g.drawText("Cut over time (the analyzer's reduction map, " + juce::String(content.publications) + " publications)",
               juce::Rectangle<int>(plotLeft, mapTop - 24, plotWidth, 18), juce::Justification::centredLeft);
    g.drawText("Long-term average spectrum", juce::Rectangle<int>(plotLeft, spectrumTop - 24, plotWidth, 18),
               juce::Justification::centredLeft);

    drawCutMapAxes(g, content);
    drawSpectra(g, content);
    return image;
}
} // namespace orvane::render
