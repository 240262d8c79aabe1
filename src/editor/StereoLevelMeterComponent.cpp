/*
 * Draws a left and right level bar with a numeric readout, fed by polling rather than by calls
 * from the audio side. Each timer tick loads the bridge's meters, eases the displayed levels
 * towards the input or output peaks, and asks for a repaint only when the bars or the text would
 * differ. Painting works from those eased levels alone, so it never reads the bridge.
 */
#include "editor/PluginEditor.h"

using LevelMeter = OrvaneAudioProcessorEditor::StereoLevelMeterComponent;

namespace
{
constexpr float floorDb = -60.0f;
constexpr float spanDb = 66.0f; // -60 .. +6 dB across the bar

// White to -12 dB, amber from -8 to -1 dB, red from +1 dB; the whole bar spans the gradient.
juce::ColourGradient levelGradient(juce::Rectangle<float> bar)
{
    const juce::Colour white(0xE0FBFBF9), amber(0xE0F6B915), red(0xE0F63715);
    juce::ColourGradient gradient(white, bar.getX(), bar.getCentreY(), red, bar.getRight(), bar.getCentreY(), false);
    // A stop sits at (level + 60) / 66, so 48/66 is -12 dB and 61/66 is +1 dB; changing the bar's
    // scale means changing these too.
    gradient.addColour(48.0 / 66.0, white);
    gradient.addColour(52.0 / 66.0, amber);
    gradient.addColour(59.0 / 66.0, amber);
    gradient.addColour(61.0 / 66.0, red);
    return gradient;
}

void fillWithGradient(juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area,
                      float opacity)
{
    if (area.getWidth() <= 0.5f || area.getHeight() <= 0.5f)
        return;
    g.setGradientFill(gradient);
    // Must follow setGradientFill, which replaces the whole fill and its opacity with it.
    g.setOpacity(opacity);
    g.fillRect(area);
}

// The level a bar shows: held to its scale; anything at or below the floor (or not a number) is empty.
float barLevel(float levelDb)
{
    return std::isfinite(levelDb) ? juce::jlimit(floorDb, 6.0f, levelDb) : floorDb;
}

void drawBar(juce::Graphics& g, juce::Rectangle<float> bar, float levelDb)
{
    g.setColour(juce::Colours::black.withAlpha((juce::uint8) 0x33));
    g.fillRect(bar);

    const float v = barLevel(levelDb);
    if (v <= floorDb)
        return;
    // At 0 dB the fill is 60 / 66, about 91% of the bar.
    const float fillWidth = bar.getWidth() * juce::jlimit(0.0f, 1.0f, (v - floorDb) / spanDb);
    // Without this exit the glow, 4.8 pixels wider than the fill, would show on a bar that is all
    // but empty.
    if (fillWidth <= 0.5f)
        return;

    const auto gradient = levelGradient(bar);
    fillWithGradient(g, gradient, {bar.getX() - 2.4f, bar.getY() - 1.6f, fillWidth + 4.8f, bar.getHeight() + 3.2f},
                     0.16f);
    fillWithGradient(g, gradient, {bar.getX() - 1.1f, bar.getY() - 0.8f, fillWidth + 2.2f, bar.getHeight() + 1.6f},
                     0.22f);
    fillWithGradient(g, gradient, bar.withWidth(fillWidth), 1.0f);
}
} // namespace

// Only the bridge's address is kept, so the bridge must outlive this component.
LevelMeter::StereoLevelMeterComponent(orvane::AnalyzerDataBridge& meterBridge, bool meterShowsOutput)
    : bridge(&meterBridge), showsOutput(meterShowsOutput)
{
    setInterceptsMouseClicks(false, false);
    startTimer(tickMs);
}

LevelMeter::~StereoLevelMeterComponent()
{
    stopTimer();
}

juce::String LevelMeter::readoutText(float leftDb, float rightDb)
{
    // The louder channel is shown: -12.3 and -20 read "-12.3". Between -90 and -60 dB the number
    // still moves while the bars are empty.
    const float v = juce::jmax(leftDb, rightDb);
    return v <= -90.0f ? juce::String("-inf") : juce::String(v, 1);
}

LevelMeter::Drawn LevelMeter::drawnFor(const std::array<float, 2>& levelsDb) const
{
    return {{barLevel(levelsDb[0]), barLevel(levelsDb[1])}, readoutText(levelsDb[0], levelsDb[1])};
}

void LevelMeter::timerCallback()
{
    const auto meters = bridge->meters.load();
    const auto& peaks = showsOutput ? meters.outputPeakDb : meters.inputPeakDb;
    for (size_t c = 0; c < 2; ++c)
    {
        // A value that is not finite must not enter the running level, where it would stay for
        // good.
        const float target = std::isfinite(peaks[c]) ? peaks[c] : -120.0f;
        // Rises cover 55% of the gap per tick and falls 16%: from -120 towards 0 dB the first tick
        // reaches -54, while from 0 towards -120 it reaches -19.2.
        const float k = displayedDb[c] < target ? 0.55f : 0.16f;
        displayedDb[c] += (target - displayedDb[c]) * k;
    }
    // Only a change that shows: a level moving below the bars' floor with the same readout does not.
    auto drawn = drawnFor(displayedDb);
    if (!(drawn == requested))
    {
        requested = std::move(drawn);
        repaint();
    }
}

void LevelMeter::paint(juce::Graphics& g)
{
    // Widths are in units of 1/429 of the component: 344 for the bars, a gap of 9, then 76 for the
    // text from 353.
    const float sx = (float) getWidth() / 429.0f;
    const float h = (float) getHeight();
    const float gap = juce::jmax(0.17f * h, 1.0f);
    const float barHeight = juce::jmax((h - gap) * 0.5f, 2.0f);
    const float barWidth = 344.0f * sx;

    drawBar(g, {0.0f, 0.0f, barWidth, barHeight}, displayedDb[0]);
    drawBar(g, {0.0f, gap + barHeight, barWidth, barHeight}, displayedDb[1]);

    g.setOpacity(1.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xF0));
    g.setFont(juce::Font(juce::jmax(0.8f * h, 8.0f), juce::Font::bold));
    g.drawFittedText(readoutText(displayedDb[0], displayedDb[1]),
                     {juce::roundToInt(353.0f * sx), 0, juce::roundToInt(76.0f * sx), juce::roundToInt(h)},
                     juce::Justification::centredRight, 1, 0.92f);
}
