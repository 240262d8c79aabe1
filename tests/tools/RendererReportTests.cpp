#include "tools/RendererHarness.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

using namespace renderer_tests;

namespace
{
// The report's pixel layout, as docs/renderer.md gives it.
constexpr int reportWidth = 1280, reportHeight = 1000;
constexpr int plotLeft = 80, plotWidth = 1080;
constexpr int mapTop = 64, mapHeight = 420;

int mapRowOf(double frequencyHz)
{
    const double u = std::log(frequencyHz / 20.0) / std::log(1000.0);
    return mapTop + std::min(static_cast<int>(std::floor((1.0 - u) * mapHeight)), mapHeight - 1);
}

// A map pixel shows a cut of about a decibel or more when it is this much brighter (R + G + B)
// than the map's empty background, 0x0b0e14.
constexpr int emptyBrightness = 0x0b + 0x0e + 0x14;
constexpr int cutBrightness = emptyBrightness + 170;

int brightness(juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// Share of the map's time columns that show a cut within two rows of a frequency.
double shareOfTimeCut(const juce::Image& report, double frequencyHz)
{
    const int row = mapRowOf(frequencyHz);
    int cut = 0;
    for (int x = plotLeft; x < plotLeft + plotWidth; ++x)
    {
        int brightest = 0;
        for (int y = std::max(row - 2, mapTop); y <= std::min(row + 2, mapTop + mapHeight - 1); ++y)
            brightest = std::max(brightest, brightness(report.getPixelAt(x, y)));
        cut += brightest >= cutBrightness ? 1 : 0;
    }
    return static_cast<double>(cut) / plotWidth;
}

juce::Image loadReport(const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom(file);
}
} // namespace

TEST_F(RendererTest, DemoReportMapsTheCutsWhereTheDemoResonatesAndNowhereElse)
{
    const auto result = run({"--out-dir", "demo"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto reportFile = file("demo").getChildFile("orvane-demo-report.png");
    EXPECT_TRUE(result.out.contains("Demo report:   " + reportFile.getFullPathName())) << result.out;
    EXPECT_TRUE(result.err.contains("reduction maps drawn in " + reportFile.getFullPathName())) << result.err;
    // The summary names the resonances cut most, from the band targets of every frame.
    EXPECT_TRUE(result.err.contains("Cut most: ")) << result.err;
    EXPECT_TRUE(result.err.contains("6.30 kHz (deepest -")) << result.err;

    const auto report = loadReport(reportFile);
    ASSERT_TRUE(report.isValid());
    EXPECT_EQ(report.getWidth(), reportWidth);
    EXPECT_EQ(report.getHeight(), reportHeight);

    // The demo's resonances ring at 350 Hz and 6.3 kHz throughout and at 2.5 kHz every other second.
    // At default settings the detector leaves the +16 dB resonance at 350 Hz almost alone (its
    // contrast barely clears the 300-600 Hz threshold), so the map only has to show the upper two.
    struct Row
    {
        double frequencyHz;
        double minimumShare, maximumShare;
    };
    for (const auto& r : {Row{350.0, 0.0, 1.0}, Row{2500.0, 0.3, 0.8}, Row{6300.0, 0.5, 1.0}, Row{40.0, 0.0, 0.02},
                          Row{110.0, 0.0, 0.02}, Row{1000.0, 0.0, 0.02}, Row{14000.0, 0.0, 0.02}})
    {
        const double share = shareOfTimeCut(report, r.frequencyHz);
        std::printf("%7.0f Hz: cut in %5.1f %% of the time\n", r.frequencyHz, 100.0 * share);
        EXPECT_GE(share, r.minimumShare) << r.frequencyHz << " Hz";
        EXPECT_LE(share, r.maximumShare) << r.frequencyHz << " Hz";
    }
}

TEST_F(RendererTest, ReportOptionWritesAPngBesideARenderedFile)
{
    writeAudio(file("in.wav"), noiseAndSine(1, 44100, 44100.0, 4), 44100.0);
    const auto result = run({"in.wav", "-o", "out.wav", "--report", "plots/cut.png", "--quiet"});
    EXPECT_EQ(result.exitCode, 1) << "the folder does not exist";
    EXPECT_FALSE(file("out.wav").exists()) << "nothing is written when one of the files cannot be";

    ASSERT_TRUE(file("plots").createDirectory());
    ASSERT_EQ(run({"in.wav", "-o", "out.wav", "--report", "plots/cut.png", "--quiet"}).exitCode, 0);
    const auto report = loadReport(file("plots/cut.png"));
    ASSERT_TRUE(report.isValid());
    EXPECT_EQ(report.getWidth(), reportWidth);
    EXPECT_EQ(report.getHeight(), reportHeight);
    const auto files = snapshot();
    EXPECT_EQ(files.size(), 3u) << "input, output and report; no temporary file left behind";
}

TEST_F(RendererTest, ReportMayNotReplaceAFileTheRenderReadsOrWrites)
{
    writeAudio(file("in.wav"), noiseAndSine(2, 4410, 44100.0, 5), 44100.0);
    const auto before = snapshot();
    for (const auto& arguments : {juce::StringArray{"in.wav", "-o", "out.wav", "--report", "in.wav"},
                                  juce::StringArray{"in.wav", "-o", "out.wav", "--report", "out.wav"},
                                  juce::StringArray{"in.wav", "-o", "out.wav", "--trace", "t.csv", "--report", "t.csv"},
                                  juce::StringArray{"in.wav", "-o", "out.wav", "--report"}})
    {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.joinIntoString(" ") << "\n" << result.err;
        EXPECT_TRUE(result.err.contains("report")) << result.err;
        EXPECT_TRUE(snapshot() == before) << arguments.joinIntoString(" ");
    }
}
