// Message-thread cost of the editor per display frame, headless. One frame is 41 ms of audio through
// the processor (not timed), then what the message thread does in those 41 ms: the analyzer's and
// the meters' timer ticks, the editor's own tick every 66 ms, and the painting of whatever they
// marked for repainting, clipped to those regions as a window paints them.
//
// Arguments: editor width (850 opens by default, 1739 is the largest) and scenario: 0 silent input,
// 1 live signal, 2 live signal while the Depth knob is dragged (its value bubble up and moving); and
// the spectrum behind the analyzer's curves: 0 off, 1 input, 2 input and output.
// Times are the thread's processor time per frame; painted = pixels painted per frame.

#include "../tools/snapshot/TestSignal.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerFrame = 1968; // one analyzer tick of 41 ms
constexpr double frameMs = 41.0;
constexpr double editorTickMs = 1000.0 / 15.0;

enum Scenario
{
    silent,
    live,
    dragging
};

// Stands in for a window: takes the editor's repaint requests and keeps them for the next paint.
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

void tickTimersOf(juce::Component& component, bool includeEditor, juce::Component& editor)
{
    if (auto* timer = dynamic_cast<juce::Timer*>(&component);
        timer != nullptr && (includeEditor || &component != &editor))
        timer->timerCallback();
    for (auto* child : component.getChildren())
        tickTimersOf(*child, includeEditor, editor);
}

juce::Slider* findKnob(juce::Component& editor, const juce::String& id)
{
    for (auto* child : editor.getChildren())
        if (child->getComponentID() == id)
            return dynamic_cast<juce::Slider*>(child);
    return nullptr;
}

struct EditorBench
{
    EditorBench(int width, Scenario chosen, orvane::SpectrumView spectrumView) : scenario(chosen)
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add(juce::AudioChannelSet::stereo());
        stereo.inputBuses.add(juce::AudioChannelSet::disabled());
        stereo.outputBuses.add(juce::AudioChannelSet::stereo());
        processor.setBusesLayout(stereo);
        processor.setNonRealtime(true); // the analysis runs in step with the blocks
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);

        scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getNonexistentChildFile("orvane-paint-bench", "", false);
        scratch.createDirectory();
        editor = std::make_unique<OrvaneAudioProcessorEditor>(processor, scratch);
        const auto size = orvane::layout::editorSizeForWidth(width);
        editor->setSize(size.x, size.y);
        if (auto* analyzer = dynamic_cast<orvane::AnalyzerComponent*>(editor->findChildWithID("analyzer")))
            analyzer->setSpectrumView(spectrumView);
        editor->setVisible(true);
        recorder = new RepaintRecorder(*editor);
        editor->setCachedComponentImage(recorder);

        signal = orvane::snapshot::makeResonantNoise(sampleRate, (int) sampleRate * 8);
        block.setSize(2, blockSize);
        frame = juce::Image(juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        knob = findKnob(*editor, "depth");

        // Settle into the scenario: the display is full of cuts (or of silence) before timing starts.
        for (int i = 0; i < 60; ++i)
            runFrame();
    }

    ~EditorBench()
    {
        editor->setCachedComponentImage(nullptr);
        processor.editorBeingDeleted(editor.get());
        editor.reset();
        processor.releaseResources();
        scratch.deleteRecursively();
    }

    void runAudio()
    {
        juce::MidiBuffer midi;
        for (int done = 0; done < samplesPerFrame; done += blockSize)
        {
            const int n = juce::jmin(blockSize, samplesPerFrame - done);
            block.setSize(2, n, false, false, true);
            block.clear();
            if (scenario != silent)
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, signal, c, signalPosition, n);
            signalPosition = (signalPosition + n) % (signal.getNumSamples() - blockSize);
            processor.processBlock(block, midi);
        }
    }

    // The calling thread's processor time: what the frame costs, however busy the machine is.
    static double threadSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    // Returns the processor time the message thread spent on the frame, in seconds.
    double runFrame()
    {
        runAudio();
        const double start = threadSeconds();

        if (scenario == dragging && knob != nullptr)
        {
            // A drag moves the value with each mouse move and refreshes the bubble, as the knob's
            // value callback does while the pointer holds it.
            dragPhase = (dragPhase + 1) % 40;
            knob->setValue(20.0 + 2.0 * std::abs(dragPhase - 20), juce::sendNotificationSync);
            if (knob->onDragStart)
                knob->onDragStart();
        }

        sinceEditorTickMs += frameMs;
        const bool editorTicks = sinceEditorTickMs >= editorTickMs;
        if (editorTicks)
            sinceEditorTickMs -= editorTickMs;
        tickTimersOf(*editor, editorTicks, *editor);

        paintedPixels = 0;
        if (!recorder->dirty.isEmpty())
        {
            for (const auto& r : recorder->dirty)
                paintedPixels += (double) r.getWidth() * r.getHeight();
            juce::Graphics g(frame);
            g.reduceClipRegion(recorder->dirty);
            editor->paintEntireComponent(g, true);
            recorder->dirty.clear();
        }
        return threadSeconds() - start;
    }

    OrvaneAudioProcessor processor;
    Scenario scenario;
    juce::File scratch;
    std::unique_ptr<OrvaneAudioProcessorEditor> editor;
    RepaintRecorder* recorder = nullptr; // owned by the editor
    juce::AudioBuffer<float> signal, block;
    juce::Image frame;
    juce::Slider* knob = nullptr;
    int signalPosition = 0;
    int dragPhase = 0;
    double sinceEditorTickMs = 0.0;
    double paintedPixels = 0.0;
};
} // namespace

static void BM_EditorFrame(benchmark::State& state)
{
    EditorBench bench((int) state.range(0), (Scenario) state.range(1), (orvane::SpectrumView) state.range(2));
    double pixels = 0.0;
    for (auto _ : state)
    {
        state.SetIterationTime(bench.runFrame());
        pixels += bench.paintedPixels;
    }
    state.counters["painted"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EditorFrame)
    ->ArgNames({"width", "scenario", "spectrum"})
    ->ArgsProduct({{850, 1739},
                   {silent, live, dragging},
                   {(int) orvane::SpectrumView::off, (int) orvane::SpectrumView::input,
                    (int) orvane::SpectrumView::inputAndOutput}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(240);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
