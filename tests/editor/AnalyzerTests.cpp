// The analyzer display: axis maps tied to the grid artwork, the reduction curve from the bridge,
// the guide curves from the guide parameters, and what a rendered frame shows.

#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "engine/GuideCurves.h"
#include "engine/PeakingBand.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

using orvane::AnalyzerComponent;
namespace axes = orvane::analyzerAxes;

namespace
{
// The analyzer's size in a window at the default and at the largest size.
const juce::Rectangle<float> analyzerAreas[] = {
    orvane::layout::scaled(orvane::layout::analyzer, 850, 674).withZeroOrigin().toFloat(),
    orvane::layout::scaled(orvane::layout::analyzer, 1739, 1379).withZeroOrigin().toFloat(),
};

AnalyzerComponent& analyzerOf(juce::Component& editor)
{
    return *dynamic_cast<AnalyzerComponent*>(orvane::test::findChild(editor, "analyzer"));
}

float brightnessAt(const juce::Image& image, float x, float y)
{
    return image.getPixelAt(juce::roundToInt(x), juce::roundToInt(y)).getBrightness();
}

std::array<float, orvane::analyzerPointCount> displayAxis()
{
    std::array<float, orvane::analyzerPointCount> axis{};
    for (int i = 0; i < orvane::analyzerPointCount; ++i)
        axis[(size_t) i] = (float) orvane::analyzerPointFrequencyHz(i);
    return axis;
}

// A reduction map of `amount` over the points between the two frequencies.
std::array<float, orvane::analyzerPointCount> reductionBetween(float lowHz, float highHz, float amount)
{
    const auto axis = displayAxis();
    std::array<float, orvane::analyzerPointCount> map{};
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = axis[i] >= lowHz && axis[i] <= highHz ? amount : 0.0f;
    return map;
}

juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

bool looksAmber(juce::Colour c)
{
    return c.getAlpha() > 0x60 && c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 90;
}
} // namespace

TEST(AnalyzerAxes, GridLineValuesLandOnTheArtworkLinesAtEverySize)
{
    for (const auto& area : analyzerAreas)
        for (size_t k = 0; k < axes::x.size(); ++k)
        {
            const float sx = area.getWidth() / (float) axes::gridWidth,
                        sy = area.getHeight() / (float) axes::gridHeight;
            EXPECT_NEAR(AnalyzerComponent::frequencyToX(axes::frequencies[k], area), axes::x[k] * sx, 1e-3f)
                << axes::frequencies[k] << " Hz at width " << area.getWidth();
            EXPECT_NEAR(AnalyzerComponent::dbToY(axes::db[k], area), axes::y[k] * sy, 1e-3f)
                << axes::db[k] << " dB at height " << area.getHeight();
        }

    // 0 dB sits at 378/759 of the height; the outer values are held at the outer lines.
    const juce::Rectangle<float> area{0.0f, 0.0f, 700.0f, 400.0f};
    EXPECT_NEAR(AnalyzerComponent::dbToY(0.0f, area), 0.498023719f * 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::frequencyToX(5.0f, area), 0.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::frequencyToX(96000.0f, area), 1410.0f / 1411.0f * 700.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::dbToY(-24.0f, area), 733.0f / 759.0f * 400.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::dbToY(24.0f, area), 25.0f / 759.0f * 400.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::frequencyToX(1000.0f, area.withX(30.0f)), 30.0f + 512.0f / 1411.0f * 700.0f);
}

TEST(AnalyzerAxes, TheRenderedGridShowsItsLinesWhereTheMapsPutTheValues)
{
    // The window draws the grid artwork under the analyzer; a labelled value mapped by the analyzer
    // must fall on the artwork's line, brighter than the field a few pixels away, at both sizes.
    for (const auto& size : {juce::Point<int>{850, 674}, juce::Point<int>{1739, 1379}})
    {
        OrvaneAudioProcessor processor;
        auto editor = orvane::test::openEditor(processor);
        editor->setSize(size.x, size.y);
        auto& analyzer = analyzerOf(*editor);
        const auto frame = render(*editor).getClippedImage(analyzer.getBounds());
        const auto area = analyzer.getLocalBounds().toFloat();
        // The artwork's line for grid pixel X covers [X, X + 1) of the grid, so its scaled centre lies
        // half a scaled grid pixel after the mapped position.
        const float halfX = 0.5f * area.getWidth() / (float) axes::gridWidth;
        const float halfY = 0.5f * area.getHeight() / (float) axes::gridHeight;

        const float lineRow = AnalyzerComponent::dbToY(-13.5f, area); // clear of nodes and curves
        for (size_t k = 1; k + 1 < axes::frequencies.size(); ++k)
        {
            const float x = std::floor(AnalyzerComponent::frequencyToX(axes::frequencies[k], area) + halfX);
            EXPECT_GT(brightnessAt(frame, x, lineRow), brightnessAt(frame, x + 3.0f, lineRow) + 0.01f)
                << axes::frequencies[k] << " Hz in a " << size.x << " wide window";
        }
        // The faint unlabelled lines between them follow the same log map; at full size they are
        // one pixel wide, so a map that interpolated differently would miss them.
        if (size.x == orvane::layout::maximumWidth)
            for (float f : {30.0f, 50.0f, 80.0f, 150.0f, 400.0f, 700.0f, 1500.0f, 3000.0f, 6000.0f, 12000.0f})
            {
                const float x = std::round(AnalyzerComponent::frequencyToX(f, area));
                EXPECT_GT(brightnessAt(frame, x, lineRow), brightnessAt(frame, x + 2.0f, lineRow) + 0.01f)
                    << f << " Hz";
                EXPECT_GT(brightnessAt(frame, x, lineRow), brightnessAt(frame, x - 2.0f, lineRow) + 0.01f)
                    << f << " Hz";
            }
        const float lineColumn = AnalyzerComponent::frequencyToX(90.0f, area);
        for (size_t k = 0; k < axes::db.size(); ++k)
        {
            if (axes::db[k] == 0.0f)
                continue; // the curves run along it
            const float y = std::floor(AnalyzerComponent::dbToY(axes::db[k], area) + halfY);
            EXPECT_GT(brightnessAt(frame, lineColumn, y), brightnessAt(frame, lineColumn, y + 3.0f) + 0.01f)
                << axes::db[k] << " dB in a " << size.x << " wide window";
        }
    }
}

TEST(AnalyzerAxes, InverseMapsRoundTrip)
{
    const float frequencies[] = {20.0f, 31.5f, 65.0f, 100.0f, 440.0f, 999.0f, 1414.2f, 5600.0f, 15000.0f, 19999.0f};
    const float levels[] = {-15.0f, -13.3f, -7.5f, -1.5f, 0.0f, 0.4f, 4.5f, 12.0f, 14.9f, 15.0f};
    for (const auto& area : analyzerAreas)
    {
        for (float f : frequencies)
            EXPECT_NEAR(AnalyzerComponent::xToFrequency(AnalyzerComponent::frequencyToX(f, area), area.getWidth()), f,
                        f * 1e-4f);
        for (float d : levels)
            EXPECT_NEAR(AnalyzerComponent::yToDb(AnalyzerComponent::dbToY(d, area), area.getHeight()), d, 1e-3f);
    }

    // The middle of the 1-2 kHz segment and of the 0 to -3 dB segment; the limits; an empty component.
    EXPECT_NEAR(AnalyzerComponent::xToFrequency(605.0f, 1411.0f), 1414.2f, 0.05f);
    EXPECT_NEAR(AnalyzerComponent::yToDb(413.5f, 759.0f), -1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::xToFrequency(-40.0f, 700.0f), 20.0f);
    EXPECT_NEAR(AnalyzerComponent::xToFrequency(699.9f, 700.0f), 20000.0f, 0.05f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::yToDb(-10.0f, 400.0f), 15.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::yToDb(399.0f, 400.0f), -15.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::xToFrequency(100.0f, 0.0f), 20.0f);
    EXPECT_FLOAT_EQ(AnalyzerComponent::yToDb(100.0f, 0.0f), 0.0f);
}

class AnalyzerDisplayTest : public ::testing::Test
{
  protected:
    OrvaneAudioProcessor processor;
    AnalyzerComponent analyzer{processor.getAnalyzerBridge(), processor.getParameterTree()};

    void set(const char* id, float value) { orvane::test::setParameter(processor, id, value); }

    void publish(const std::array<float, orvane::analyzerPointCount>& map)
    {
        processor.getAnalyzerBridge().publish(map, displayAxis());
    }
};

TEST_F(AnalyzerDisplayTest, DrawnGuideCurvesAreTheEngineGuide)
{
    // Shapes that exercise boosts, cuts and their fade, across all six bands.
    const struct
    {
        int band;
        float active, shape, frequency, gain, q;
    } bands[] = {
        {1, 1, 3, 200.0f, 0.0f, 1.0f},  {2, 1, 0, 60.0f, 12.0f, 1.0f},   {3, 1, 7, 1000.0f, -6.0f, 0.7f},
        {4, 1, 6, 3000.0f, 2.0f, 3.0f}, {5, 0, 2, 5600.0f, 9.0f, 1.25f}, {6, 1, 5, 9000.0f, 4.5f, 0.5f},
    };
    for (const auto& b : bands)
    {
        const auto id = [&](const char* field) { return orvane::guideParameterId(b.band, field); };
        set(id("active").toRawUTF8(), b.active);
        set(id("shape").toRawUTF8(), b.shape);
        set(id("freq").toRawUTF8(), b.frequency);
        set(id("gain").toRawUTF8(), b.gain);
        set(id("q").toRawUTF8(), b.q);
    }
    const auto settings = processor.readSettings();

    for (const auto& area : analyzerAreas)
    {
        const auto points = analyzer.guideCurvePoints(-1, area);
        ASSERT_EQ((int) points.size(), AnalyzerComponent::guideCurvePointCount(area.getWidth()));
        EXPECT_FLOAT_EQ(points.front().frequencyHz, 20.0f);
        EXPECT_NEAR(points.back().frequencyHz, 20000.0f, 0.05f);
        for (const auto& p : points)
        {
            ASSERT_EQ(p.levelDb, orvane::guideDbAtFrequency(settings, p.frequencyHz)) << p.frequencyHz;
            ASSERT_FLOAT_EQ(p.position.x, AnalyzerComponent::frequencyToX(p.frequencyHz, area));
            ASSERT_FLOAT_EQ(p.position.y, AnalyzerComponent::dbToY(p.levelDb, area));
        }
    }

    // A band's own curve: its boost with every band's cuts. The Bell at 60 Hz sits in the Low Cut's
    // closed region, so its curve shows the cut, not its boost.
    EXPECT_NEAR(analyzer.guideBandDisplayDbAtFrequency(1, 60.0f), analyzer.combinedGuideDbAtFrequency(60.0f), 0.5f);
    EXPECT_LT(analyzer.guideBandDisplayDbAtFrequency(1, 60.0f), -20.0f);
    const auto bellCurve = analyzer.guideCurvePoints(1, analyzerAreas[0]);
    for (size_t j = 0; j < bellCurve.size(); j += 97)
        EXPECT_EQ(bellCurve[j].levelDb, analyzer.guideBandDisplayDbAtFrequency(1, bellCurve[j].frequencyHz));

    const auto [boost, cut] = analyzer.guideBandCurvePartsAtFrequency(1, 60.0f);
    EXPECT_NEAR(boost, 12.0f, 1e-4f);
    EXPECT_EQ(cut, 0.0f);
    EXPECT_EQ(analyzer.guideBandCurvePartsAtFrequency(4, 5600.0f), std::make_pair(0.0f, 0.0f)); // inactive
    EXPECT_EQ(analyzer.guideBandCurvePartsAtFrequency(6, 1000.0f), std::make_pair(0.0f, 0.0f)); // no such band
}

TEST_F(AnalyzerDisplayTest, GuideCurvesUseMorePointsOnWideDisplays)
{
    const struct
    {
        float width;
        int points;
    } cases[] = {{0.0f, 768}, {500.0f, 768}, {690.0f, 932}, {1411.0f, 1905}};
    for (const auto& c : cases)
        EXPECT_EQ(AnalyzerComponent::guideCurvePointCount(c.width), c.points) << c.width;
}

TEST_F(AnalyzerDisplayTest, NodesShowTheGainHeldToTheGrid)
{
    const juce::Rectangle<float> area{0.0f, 0.0f, 1411.0f, 759.0f};
    set("guide_2_gain", 24.0f);
    set("guide_3_freq", 1000.0f);
    set("guide_3_gain", -6.0f);
    EXPECT_FLOAT_EQ(analyzer.guideNodePosition(1, area).y, 25.0f);
    EXPECT_EQ(analyzer.guideNodePosition(2, area), (juce::Point<float>{512.0f, 520.0f}));
}

TEST_F(AnalyzerDisplayTest, ReductionMapIsSmoothedAcrossElevenPoints)
{
    std::array<float, orvane::analyzerPointCount> spike{};
    spike[400] = 1.0f;
    const auto smoothed = AnalyzerComponent::smoothAcrossPoints(spike);
    EXPECT_NEAR(smoothed[400], 1.0f / 4.88924313f, 1e-6f);
    EXPECT_NEAR(smoothed[405], 0.243902445f / 4.88924313f, 1e-6f);
    EXPECT_EQ(smoothed[406], 0.0f);

    // A flat region keeps its level away from its edges; the ends repeat the edge points.
    const auto flat = AnalyzerComponent::smoothAcrossPoints(reductionBetween(0.0f, 1.0e6f, 0.5f));
    EXPECT_NEAR(flat[0], 0.5f, 1e-6f);
    EXPECT_NEAR(flat[767], 0.5f, 1e-6f);
}

TEST_F(AnalyzerDisplayTest, TakesPublishedMapsThroughTheReader)
{
    analyzer.timerCallback(); // the first tick shows the unpublished bridge as it is
    EXPECT_EQ(analyzer.getDisplayedSnapshot().frequencyHz[0], 0.0f);

    publish(reductionBetween(800.0f, 1250.0f, 1.0f));
    analyzer.timerCallback();
    const size_t at1k = 434; // about 1 kHz
    EXPECT_NEAR(analyzer.getDisplayedSnapshot().frequencyHz[at1k], 20.0f * std::pow(1000.0f, 434.0f / 767.0f), 0.01f);
    EXPECT_NEAR(analyzer.getDisplayedSnapshot().reductionAmount[at1k], 0.32f, 1e-6f);
    EXPECT_EQ(analyzer.getLatestSnapshot().reductionAmount[at1k], 1.0f);
}

TEST_F(AnalyzerDisplayTest, ARenderedFrameShowsThePublishedReduction)
{
    analyzer.setSize(1411, 759);
    analyzer.setReductionRangeDb(15.0f);
    const auto area = analyzer.getLocalBounds().toFloat();
    const float x1k = AnalyzerComponent::frequencyToX(1000.0f, area);

    // Nothing published: only the faint flat line at 0 dB, nothing at the bottom line.
    analyzer.timerCallback();
    auto frame = render(analyzer);
    EXPECT_EQ(frame.getPixelAt((int) x1k, (int) AnalyzerComponent::dbToY(-15.0f, area)).getAlpha(), 0);

    // A full cut over 700 Hz..1.4 kHz settles at -15 dB, the bottom line.
    publish(reductionBetween(700.0f, 1400.0f, 1.0f));
    for (int tick = 0; tick < 60; ++tick)
        analyzer.timerCallback();
    frame = render(analyzer);
    const float yBottom = AnalyzerComponent::dbToY(-15.0f, area);
    EXPECT_TRUE(looksAmber(frame.getPixelAt((int) x1k, (int) std::round(yBottom))))
        << frame.getPixelAt((int) x1k, (int) std::round(yBottom)).toDisplayString(true);
    // Between 0 dB and the curve the fill is a faint amber; past the curve's glow the display stays clear.
    const auto fill = frame.getPixelAt((int) x1k, (int) AnalyzerComponent::dbToY(-6.0f, area));
    EXPECT_GT(fill.getAlpha(), 0);
    EXPECT_LT(fill.getAlpha(), 0x40);
    EXPECT_EQ(frame.getPixelAt((int) x1k, (int) yBottom + 10).getAlpha(), 0);

    // Half the amount draws at -7.5 dB.
    publish(reductionBetween(700.0f, 1400.0f, 0.5f));
    for (int tick = 0; tick < 80; ++tick)
        analyzer.timerCallback();
    frame = render(analyzer);
    EXPECT_TRUE(looksAmber(frame.getPixelAt((int) x1k, (int) std::round(AnalyzerComponent::dbToY(-7.5f, area)))));
}

TEST(AnalyzerInEditor, TheEditorSetsTheReductionRange)
{
    OrvaneAudioProcessor processor;
    AnalyzerComponent standalone{processor.getAnalyzerBridge(), processor.getParameterTree()};
    EXPECT_EQ(standalone.getReductionRangeDb(), 18.0f);
    standalone.setReductionRangeDb(100.0f);
    EXPECT_EQ(standalone.getReductionRangeDb(), 48.0f);
    standalone.setReductionRangeDb(0.0f);
    EXPECT_EQ(standalone.getReductionRangeDb(), 1.0f);

    auto editor = orvane::test::openEditor(processor);
    auto& analyzer = analyzerOf(*editor);
    EXPECT_EQ(analyzer.getReductionRangeDb(), 15.0f);
    EXPECT_TRUE(analyzer.isEditingEnabled());
    EXPECT_FALSE(analyzer.isOpaque());
    // 24 ticks a second, resting while the editor is not on screen (as here, with no window).
    EXPECT_EQ(standalone.getTimerInterval(), 1000 / 24);
    EXPECT_EQ(analyzer.getTimerInterval(), 0);
}

TEST(AnalyzerKeySignalNote, ShowsOnlyWithSidechainOnAndALastingSilentKey)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        bool sidechain;
        float keyDb;
        bool shown;
    } cases[] = {
        {true, -120.0f, true}, {true, -95.0f, true},    {true, nan, true},      {true, -89.0f, false},
        {true, -20.0f, false}, {false, -120.0f, false}, {false, -20.0f, false},
    };
    for (const auto& c : cases)
    {
        OrvaneAudioProcessor processor;
        AnalyzerComponent analyzer{processor.getAnalyzerBridge(), processor.getParameterTree()};
        analyzer.setBounds(analyzerAreas[0].toNearestInt());
        orvane::test::setParameter(processor, "sidechain", c.sidechain ? 1.0f : 0.0f);
        processor.getAnalyzerBridge().meters.keyPeakDb = c.keyDb;
        const auto what = juce::String(c.sidechain ? "on, key " : "off, key ") + juce::String(c.keyDb);

        // A short silence (between the hits of a drum as key) is not a missing key.
        for (int tick = 1; tick < AnalyzerComponent::keySilenceTicks; ++tick)
            analyzer.timerCallback();
        EXPECT_FALSE(analyzer.isKeySignalNoteShown()) << what;
        analyzer.timerCallback();
        EXPECT_EQ(analyzer.isKeySignalNoteShown(), c.shown) << what;

        // The note is a dark plate at the top left; the display is otherwise clear there.
        const auto note = analyzer.keySignalNoteArea();
        ASSERT_TRUE(analyzerAreas[0].contains(note.toFloat())) << what;
        const auto plate = render(analyzer).getPixelAt(note.getX() + 3, note.getCentreY());
        EXPECT_EQ(plate.getAlpha() > 0xC0 && plate.getBrightness() < 0.2f, c.shown) << what;

        // A key that comes back takes the note away at once.
        processor.getAnalyzerBridge().meters.keyPeakDb = -30.0f;
        analyzer.timerCallback();
        EXPECT_FALSE(analyzer.isKeySignalNoteShown()) << what;
    }
}

//==============================================================================
// The spectrum behind the curves

namespace
{
using orvane::SpectrumDisplay;
using orvane::SpectrumView;

// The filter bank's response at one frequency, from the coefficients its float filters hold,
// evaluated as a complex transfer function.
double bankBandDb(double sampleRate, float frequencyHz, float q, float gainDb, double atHz)
{
    const auto d = orvane::peakingBand::designAsBankRunsIt(sampleRate, frequencyHz, q, gainDb);
    const auto f = [](double v) { return (double) (float) v; };
    const std::complex<double> z1 = std::polar(1.0, -2.0 * orvane::peakingBand::pi * atHz / sampleRate);
    const auto z2 = z1 * z1;
    const auto h = (f(d.b0) + f(d.b1) * z1 + f(d.b2) * z2) / (1.0 + f(d.a1) * z1 + f(d.a2) * z2);
    return 20.0 * std::log10(std::abs(h));
}

struct ResponseCase
{
    const char* name;
    float sampleRate;
    std::vector<orvane::PublishedBand> bands;
};

const ResponseCase responseCases[] = {
    {"OneCutAt1k", 48000.0f, {{1000.0f, 2.0f, -12.0f}}},
    {"NarrowLowCut", 44100.0f, {{100.0f, 8.0f, -6.0f}}},
    {"HighCutNearTheTop", 44100.0f, {{15000.0f, 1.0f, -18.0f}}},
    {"TwoOverlappingCutsAdd", 96000.0f, {{2000.0f, 1.0f, -6.0f}, {2500.0f, 3.0f, -9.0f}}},
    {"QAndFrequencyHeldToTheBankLimits", 48000.0f, {{5.0f, 0.1f, -6.0f}, {3000.0f, 90.0f, -10.0f}}},
    {"ABoostAndANegligibleBand", 48000.0f, {{500.0f, 1.0f, 4.0f}, {800.0f, 1.0f, -0.01f}}},
    {"AboveTheHighestTuningIsAWire", 32000.0f, {{16000.0f, 2.0f, -12.0f}}},
};

orvane::SpectraAndBands publicationWith(const ResponseCase& c)
{
    orvane::SpectraAndBands data;
    data.sampleRate = c.sampleRate;
    data.bandCount = (int) c.bands.size();
    for (size_t b = 0; b < c.bands.size(); ++b)
        data.bands[b] = c.bands[b];
    return data;
}
} // namespace

TEST(SpectrumDisplay, BankResponseIsTheSumOfTheBandsAsTheBankRunsThem)
{
    for (const auto& c : responseCases)
    {
        orvane::DisplaySpectrum response{};
        SpectrumDisplay::bankResponseDb(publicationWith(c), response);
        for (int i = 0; i < orvane::analyzerPointCount; ++i)
        {
            const double hz = orvane::analyzerPointFrequencyHz(i);
            double expected = 0.0;
            if (hz < 0.5 * c.sampleRate)
                for (const auto& band : c.bands)
                    expected += bankBandDb(c.sampleRate, band.frequencyHz, band.q, band.gainDb, hz);
            ASSERT_NEAR(response[(size_t) i], expected, 0.01) << c.name << ", point " << i;
        }
    }
    // At the centre a band's response is its gain.
    orvane::DisplaySpectrum response{};
    SpectrumDisplay::bankResponseDb(publicationWith(responseCases[0]), response);
    EXPECT_NEAR(*std::min_element(response.begin(), response.end()), -12.0f, 0.05f);
}

TEST(SpectrumDisplay, OutputIsTheShownInputPlusTheBankResponse)
{
    for (const auto& c : responseCases)
    {
        orvane::AnalyzerSnapshot latest;
        static_cast<orvane::SpectraAndBands&>(latest) = publicationWith(c);
        for (int i = 0; i < orvane::analyzerPointCount; ++i)
            latest.inputSpectrumDb[(size_t) i] = -40.0f + 10.0f * std::sin(0.05f * (float) i);
        SpectrumDisplay display;
        for (int tick = 0; tick < 100; ++tick)
            display.tick(latest, tick == 0, SpectrumView::inputAndOutput);
        orvane::DisplaySpectrum smoothed{}, response{};
        SpectrumDisplay::smoothAcrossFrequency(latest.inputSpectrumDb, smoothed);
        SpectrumDisplay::bankResponseDb(latest, response);
        for (size_t i = 0; i < smoothed.size(); ++i)
        {
            ASSERT_NEAR(display.shownLevels()[i], smoothed[i], 1e-4f) << c.name << ", point " << i;
            ASSERT_NEAR(display.shownOutputLevels()[i], smoothed[i] + response[i], 1e-4f) << c.name << ", point " << i;
        }
        EXPECT_FALSE(display.changedOnLastTick()) << "a steady spectrum settles";
    }
}

TEST(SpectrumDisplay, SmoothsASixthOfAnOctaveRisesFastAndFallsOverAFewTicks)
{
    // One loud point spreads over the 13 points of its window at 1/13 of its power.
    orvane::DisplaySpectrum levels = orvane::silentSpectrum(), smoothed{};
    levels[400] = 0.0f;
    SpectrumDisplay::smoothAcrossFrequency(levels, smoothed);
    EXPECT_NEAR(smoothed[400], -10.0f * std::log10(13.0f), 1e-3f);
    EXPECT_NEAR(smoothed[394], smoothed[400], 1e-4f);
    EXPECT_NEAR(smoothed[406], smoothed[400], 1e-4f);
    EXPECT_EQ(smoothed[393], orvane::spectrumFloorDb);
    EXPECT_EQ(smoothed[407], orvane::spectrumFloorDb);

    orvane::AnalyzerSnapshot quiet, loud;
    quiet.inputSpectrumDb.fill(-80.0f);
    loud.inputSpectrumDb.fill(-20.0f);
    SpectrumDisplay display;
    display.tick(quiet, true, SpectrumView::input);
    EXPECT_NEAR(display.shownLevels()[300], -80.0f, 1e-3f) << "the first tick shows the spectrum as it is";
    display.tick(loud, true, SpectrumView::input);
    EXPECT_NEAR(display.shownLevels()[300], -80.0f + 60.0f * SpectrumDisplay::risingShare, 1e-3f);
    for (int tick = 0; tick < 20; ++tick)
        display.tick(loud, false, SpectrumView::input);
    EXPECT_EQ(display.shownLevels()[300], -20.0f);
    // A fall: after 300 ms (about 7 ticks) most of the way down, not all of it.
    for (int tick = 0; tick < 7; ++tick)
        display.tick(quiet, tick == 0, SpectrumView::input);
    EXPECT_LT(display.shownLevels()[300], -20.0f - 0.5f * 60.0f);
    EXPECT_GT(display.shownLevels()[300], -80.0f + 5.0f);

    // The key view follows the key's spectrum.
    loud.keySpectrumDb.fill(-50.0f);
    display.tick(loud, true, SpectrumView::key);
    EXPECT_NEAR(display.shownLevels()[300], -50.0f, 1e-3f);
}

TEST(SpectrumDisplay, LevelScaleRunsFromTheTopLineAtZeroToTheBottomLineAtMinus90)
{
    EXPECT_EQ(SpectrumDisplay::gridYForLevel(0.0f), axes::y.back());
    EXPECT_EQ(SpectrumDisplay::gridYForLevel(6.0f), axes::y.back());
    EXPECT_EQ(SpectrumDisplay::gridYForLevel(-90.0f), axes::y.front());
    EXPECT_EQ(SpectrumDisplay::gridYForLevel(-120.0f), axes::y.front());
    EXPECT_FLOAT_EQ(SpectrumDisplay::gridYForLevel(-45.0f), 0.5f * (axes::y.back() + axes::y.front()));
}

class AnalyzerSpectrumTest : public AnalyzerDisplayTest
{
  protected:
    // A flat input spectrum at `levelDb` with one band, as the engine would publish it.
    void publishSpectrum(float levelDb, float keyDb = orvane::spectrumFloorDb)
    {
        orvane::SpectraAndBands data;
        data.inputSpectrumDb.fill(levelDb);
        data.keySpectrumDb.fill(keyDb);
        data.bandCount = 1;
        data.bands[0] = {1000.0f, 1.0f, -24.0f};
        data.sampleRate = 48000.0f;
        processor.getAnalyzerBridge().publish(std::array<float, orvane::analyzerPointCount>{}, displayAxis(), data);
    }

    // The most opaque pixel at a level, give or take a pixel (a thin line spreads over two).
    juce::Colour pixelAt(float frequencyHz, float levelDb)
    {
        const auto area = analyzer.getLocalBounds().toFloat();
        const float y = SpectrumDisplay::gridYForLevel(levelDb) / (float) axes::gridHeight * area.getHeight();
        const auto frame = render(analyzer);
        const int x = juce::roundToInt(AnalyzerComponent::frequencyToX(frequencyHz, area));
        juce::Colour most;
        for (int dy = -1; dy <= 1; ++dy)
        {
            const auto c = frame.getPixelAt(x, juce::roundToInt(y) + dy);
            if (c.getAlpha() > most.getAlpha())
                most = c;
        }
        return most;
    }
};

// What each choice draws, by pixels: a flat input at -30 dBFS fills below its line; the output line
// dips 24 dB at the band; off draws nothing; the key view draws the key.
TEST_F(AnalyzerSpectrumTest, TheSwitchDecidesWhatIsDrawn)
{
    analyzer.setSize(1411, 759);
    EXPECT_EQ(analyzer.getSpectrumView(), SpectrumView::input) << "the default";
    publishSpectrum(-30.0f, -60.0f);

    // The input's fill reaches up to -30 dBFS, the key's to -60 dBFS.
    const struct
    {
        SpectrumView view;
        bool sidechain;
        bool fillAtMinus40, fillAtMinus75, outputLineAtBand;
    } cases[] = {
        {SpectrumView::off, false, false, false, false},         {SpectrumView::input, false, true, true, false},
        {SpectrumView::inputAndOutput, false, true, true, true}, {SpectrumView::key, true, false, true, false},
        {SpectrumView::key, false, true, true, false}, // no key without Sidechain: the input is shown
    };
    for (const auto& c : cases)
    {
        set("sidechain", c.sidechain ? 1.0f : 0.0f);
        analyzer.handleContextMenuResult(AnalyzerComponent::spectrumViewItemBase + (int) c.view);
        EXPECT_EQ(analyzer.getSpectrumView(), c.view);
        for (int tick = 0; tick < 3; ++tick)
            analyzer.timerCallback();
        const auto what = AnalyzerComponent::spectrumViewLabel(c.view) + (c.sidechain ? ", sidechain" : "");
        EXPECT_EQ(pixelAt(300.0f, -40.0f).getAlpha() > 0, c.fillAtMinus40) << what;
        EXPECT_EQ(pixelAt(300.0f, -75.0f).getAlpha() > 0, c.fillAtMinus75) << what;
        const auto outputAtBand = pixelAt(1000.0f, -54.0f);
        EXPECT_EQ(outputAtBand.getAlpha() > 0x50 && outputAtBand.getBrightness() > 0.5f, c.outputLineAtBand)
            << what << " " << outputAtBand.toDisplayString(true);
        EXPECT_EQ(analyzer.getSpectrumViewButton().getButtonText(),
                  AnalyzerComponent::spectrumViewLabel(analyzer.shownSpectrumView()));
    }
}

TEST_F(AnalyzerSpectrumTest, SilenceDrawsNoSpectrum)
{
    analyzer.setSize(1411, 759);
    publishSpectrum(orvane::spectrumFloorDb);
    analyzer.timerCallback();
    const auto frame = render(analyzer);
    const auto area = analyzer.getLocalBounds().toFloat();
    for (const float hz : {50.0f, 300.0f, 3000.0f})
        EXPECT_EQ(frame
                      .getPixelAt(juce::roundToInt(AnalyzerComponent::frequencyToX(hz, area)),
                                  juce::roundToInt(AnalyzerComponent::dbToY(-15.0f, area)))
                      .getAlpha(),
                  0);
}

TEST_F(AnalyzerSpectrumTest, TheContextMenuOffersTheViewsWithKeyOnlyWithSidechain)
{
    for (const bool sidechain : {false, true})
    {
        set("sidechain", sidechain ? 1.0f : 0.0f);
        analyzer.setSpectrumView(SpectrumView::inputAndOutput);
        const auto menu = analyzer.buildContextMenu();
        std::vector<int> ids;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID == 0 || item.itemID == AnalyzerComponent::copyResonancesItem)
                continue;
            ids.push_back(item.itemID);
            const auto view = (SpectrumView) (item.itemID - AnalyzerComponent::spectrumViewItemBase);
            EXPECT_EQ(item.isTicked, view == SpectrumView::inputAndOutput);
            EXPECT_EQ(item.isEnabled, view != SpectrumView::key || sidechain);
        }
        const int base = AnalyzerComponent::spectrumViewItemBase;
        EXPECT_EQ(ids, (std::vector<int>{base, base + 1, base + 2, base + 3}));
    }
}

TEST(AnalyzerSpectrumButton, IsReadableAndInsideTheDisplayAtEverySize)
{
    OrvaneAudioProcessor processor;
    for (const auto& area : analyzerAreas)
    {
        AnalyzerComponent analyzer{processor.getAnalyzerBridge(), processor.getParameterTree()};
        analyzer.setBounds(area.toNearestInt());
        auto& button = analyzer.getSpectrumViewButton();
        EXPECT_TRUE(button.isVisible());
        EXPECT_TRUE(analyzer.getLocalBounds().contains(button.getBounds()));
        EXPECT_GE(button.getHeight(), 19);
        // The text stands out from its plate by well over 4.5:1.
        const auto frame = render(analyzer);
        const auto plate = frame.getPixelAt(button.getX() + 3, button.getBottom() - 3);
        EXPECT_LT(plate.getBrightness(), 0.15f);
        EXPECT_GT(plate.getAlpha(), 0xC0);
    }
}

// "Copy resonances": the bands the display was handed since it opened, as the renderer's table
// (tab-separated); nothing to copy before a publication, and the bridge's old contents not counted.
TEST_F(AnalyzerSpectrumTest, CopyResonancesTabulatesTheBandsSeenSinceOpening)
{
    const auto copyItemEnabled = [this]
    {
        const auto menu = analyzer.buildContextMenu(); // the iterator only refers to it
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().itemID == AnalyzerComponent::copyResonancesItem)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "no Copy resonances item";
        return false;
    };
    const auto publishBands = [this](std::initializer_list<orvane::PublishedBand> bands)
    {
        orvane::SpectraAndBands data;
        data.sampleRate = 48000.0f;
        for (const auto& band : bands)
            data.bands[(size_t) data.bandCount++] = band;
        processor.getAnalyzerBridge().publish(std::array<float, orvane::analyzerPointCount>{}, displayAxis(), data);
    };

    publishBands({{500.0f, 2.0f, -12.0f}}); // before the display opened: not counted
    analyzer.timerCallback();
    EXPECT_FALSE(copyItemEnabled());

    for (int frame = 0; frame < 8; ++frame)
    {
        if (frame % 2 == 0)
            publishBands({{1000.0f, 4.0f, -6.0f}, {3000.0f, 8.0f, -3.0f}});
        else
            publishBands({{1000.0f, 4.0f, -4.0f}});
        analyzer.timerCallback();
    }
    EXPECT_EQ(analyzer.getResonancesSeen().frameCount(), 8);
    ASSERT_TRUE(copyItemEnabled());

    juce::String copied;
    analyzer.copyText = [&](const juce::String& text) { copied = text; };
    analyzer.handleContextMenuResult(AnalyzerComponent::copyResonancesItem);
    const auto lines = juce::StringArray::fromLines(copied.trimEnd());
    ASSERT_EQ(lines.size(), 3) << copied;
    EXPECT_EQ(lines[0], orvane::resonanceTableText({}).trimEnd()) << "the clipboard form's header";
    const auto first = juce::StringArray::fromTokens(lines[1], "\t", "");
    const auto second = juce::StringArray::fromTokens(lines[2], "\t", "");
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], "1000.0");
    EXPECT_EQ(first[1], "4.00");
    EXPECT_EQ(first[2], "-5.00"); // -6 and -4 in turn
    EXPECT_EQ(first[3], "-6.00");
    EXPECT_EQ(first[4], "100.0");
    EXPECT_EQ(second[0], "3000.0");
    EXPECT_EQ(second[4], "50.0");
}
