// The editor repaints only what changes: a window that paints just the regions the editor asks for,
// frame after frame, must always hold the same picture as the editor painted whole. Audio runs
// through the processor between frames and the timers tick as on screen, through a knob drag, guide
// edits, a band selection, bypass on and off, and the signal falling silent.
//
// Two allowances for the framework's renderer, which every partial repaint of every framework window
// has: a shape's smoothed edge is not drawn exactly alike where a clip rectangle cuts through it, so
// the outermost pixels of a repainted rectangle may differ by up to 4 levels (until a later repaint
// covers them from inside); and the outline of a nearly level line can shift a far pixel of its
// smoothed edge by 1 level. Everything else must be identical.

#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "editor/PresetPanelTestSupport.h"

#include "../tools/snapshot/TestSignal.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace
{
// Stands in for a window: keeps the editor's repaint requests for the next paint.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder(juce::Component& owner) : component(owner) {}
    void paint(juce::Graphics& g) override { component.paintEntireComponent(g, false); }
    bool invalidateAll() override
    {
        dirty = component.getLocalBounds();
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area.getIntersection(component.getLocalBounds()));
        return false;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> dirty;
};

constexpr int clipEdgeAllowance = 4;
constexpr int smoothingAllowance = 1;

// Which pixels lie on the outermost ring of the last rectangle that repainted them.
struct ClipEdges
{
    ClipEdges(int width, int height) : w(width), h(height), onEdge((size_t) (width * height), false) {}

    void repainted(juce::Rectangle<int> r)
    {
        r = r.getIntersection({0, 0, w, h});
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                onEdge[(size_t) (y * w + x)] =
                    x == r.getX() || x == r.getRight() - 1 || y == r.getY() || y == r.getBottom() - 1;
    }
    bool at(int x, int y) const { return onEdge[(size_t) (y * w + x)]; }

    int w, h;
    std::vector<bool> onEdge;
};

struct PictureDifference
{
    int pixels = 0;
    int largestStep = 0;
    juce::Point<int> first;
};

// Pixels that differ beyond what a clip edge explains.
PictureDifference compare(const juce::Image& a, const juce::Image& b, const ClipEdges& edges)
{
    PictureDifference difference;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour(x, y), cb = db.getPixelColour(x, y);
            const int step = juce::jmax(std::abs(ca.getRed() - cb.getRed()), std::abs(ca.getGreen() - cb.getGreen()),
                                        std::abs(ca.getBlue() - cb.getBlue()));
            if (step <= smoothingAllowance || (step <= clipEdgeAllowance && edges.at(x, y)))
                continue;
            if (difference.pixels++ == 0)
                difference.first = {x, y};
            difference.largestStep = juce::jmax(difference.largestStep, step);
        }
    return difference;
}

class EditorRepaintTest : public ::testing::TestWithParam<int>
{
  protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    ScratchFolder scratch;
    OrvaneAudioProcessor processor;
    EditorPtr editor;
    RepaintRecorder* recorder = nullptr;
    juce::Image window;
    std::unique_ptr<ClipEdges> clipEdges;
    juce::AudioBuffer<float> signal = snapshot::makeResonantNoise(sampleRate, (int) sampleRate * 6);
    int position = 0;
    int frame = 0;

    void SetUp() override
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add(juce::AudioChannelSet::stereo());
        stereo.inputBuses.add(juce::AudioChannelSet::disabled());
        stereo.outputBuses.add(juce::AudioChannelSet::stereo());
        processor.setBusesLayout(stereo);
        processor.setNonRealtime(true);
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);

        editor = openEditorWithUserData(processor, scratch.folder);
        editor->setSize(GetParam(), juce::roundToInt(GetParam() / layout::aspectRatio));
        editor->setVisible(true);
        recorder = new RepaintRecorder(*editor);
        editor->setCachedComponentImage(recorder);
        window = wholePicture();
        clipEdges = std::make_unique<ClipEdges>(window.getWidth(), window.getHeight());
    }

    void TearDown() override { editor->setCachedComponentImage(nullptr); }

    juce::Image wholePicture()
    {
        juce::Image picture(juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(picture);
        editor->paintEntireComponent(g, true);
        return picture;
    }

    void tick(juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*>(&component))
            timer->timerCallback();
        for (auto* child : component.getChildren())
            tick(*child);
    }

    // 41 ms of audio (or silence), one tick of every timer, and the window painting what was asked.
    void runFrame(bool silent = false)
    {
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < 1968; done += blockSize)
        {
            block.clear();
            if (!silent)
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, signal, c, position, blockSize);
            position = (position + blockSize) % (signal.getNumSamples() - blockSize);
            processor.processBlock(block, midi);
        }
        tick(*editor);
        paintRequested();
        ++frame;
    }

    void paintRequested()
    {
        if (recorder->dirty.isEmpty())
            return;
        for (const auto& r : recorder->dirty)
            clipEdges->repainted(r);
        juce::Graphics g(window);
        g.reduceClipRegion(recorder->dirty);
        editor->paintEntireComponent(g, true);
        recorder->dirty.clear();
    }

    void expectSamePicture(const char* when)
    {
        const auto difference = compare(window, wholePicture(), *clipEdges);
        EXPECT_EQ(difference.pixels, 0) << when << ", frame " << frame << ": first at " << difference.first.toString()
                                        << ", largest step " << difference.largestStep;
    }

    juce::Slider& knob(const char* id) { return *dynamic_cast<juce::Slider*>(findChild(*editor, id)); }
    AnalyzerComponent& analyzer() { return *dynamic_cast<AnalyzerComponent*>(findChild(*editor, "analyzer")); }
};
} // namespace

TEST_P(EditorRepaintTest, PaintingOnlyWhatWasAskedForKeepsThePictureWhole)
{
    ASSERT_EQ(analyzer().getSpectrumView(), SpectrumView::input) << "the spectrum is on from the start";
    for (int i = 0; i < 40; ++i)
    {
        runFrame();
        expectSamePicture("live signal");
    }
    analyzer().setSpectrumView(SpectrumView::inputAndOutput);
    for (int i = 0; i < 20; ++i)
    {
        runFrame();
        expectSamePicture("input and output spectra");
    }
    analyzer().setSpectrumView(SpectrumView::input);

    // A drag: the value moves with every mouse move and the bubble follows it.
    auto& depth = knob("depth");
    for (int i = 0; i < 12; ++i)
    {
        depth.setValue(30.0 + 3.0 * i, juce::sendNotificationSync);
        depth.onDragStart();
        runFrame();
        expectSamePicture("dragging");
    }
    for (int i = 0; i < 30; ++i) // the bubble goes 850 ms after the last change
    {
        runFrame();
        juce::Thread::sleep(30);
    }
    expectSamePicture("after the bubble went");

    setParameter(processor, "guide_2_gain", 6.0f);
    setParameter(processor, "guide_5_active", 0.0f);
    runFrame();
    expectSamePicture("guides edited by automation");

    const auto& a = analyzer();
    const auto node = a.guideNodePosition(2, a.getLocalBounds().toFloat());
    analyzer().mouseDown(mouseEventAt(analyzer(), node));
    analyzer().mouseUp(mouseEventAt(analyzer(), node));
    runFrame();
    expectSamePicture("band selected");
    setParameter(processor, "guide_3_freq", 3000.0f);
    runFrame();
    expectSamePicture("selected band moved");

    setParameter(processor, "bypass", 1.0f);
    runFrame();
    expectSamePicture("bypassed");
    setParameter(processor, "bypass", 0.0f);
    runFrame();
    expectSamePicture("bypass off");

    for (int i = 0; i < 60; ++i)
        runFrame(true);
    expectSamePicture("after the signal fell silent");
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorRepaintTest, ::testing::Values(850, 1739, 783));
