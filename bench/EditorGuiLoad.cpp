// orvane_gui_load: how much of a core the message (GUI) thread uses with the editor in a real
// window while audio runs. Needs a display; run it under Xvfb:
//
//   xvfb-run -a -s '-screen 0 1920x1440x24' build/bench/orvane_gui_load [--seconds S] [--silent]
//
// The processor gets 512-sample blocks at 48 kHz from a thread paced by the clock, as an audio
// device would give them (a generated signal with resonances, or silence with --silent). Scenarios,
// each S seconds (default 8) after 2 seconds of settling:
//   idle       the window at its opening size, nobody touching it
//   idle-in    the same with the analyzer's input spectrum shown
//   idle-io    the same with the input and output spectra shown
//   dragging   the Depth knob held and moved up and down by the X server's test extension
//   large      the window at its largest size (1739 x 1379)
//   hidden     the window hidden (unmapped)
//   minimised  the window iconified, as a window manager does it (WM_STATE Iconic, unmapped)
// The other scenarios run with the spectrum off. For each: the message thread's CPU time over the wall time (percent of
// one core), and the same for the audio feeder and the rest of the process (the detector worker, mostly).

#include "../tools/snapshot/TestSignal.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Gives the processor blocks on the clock, like an audio device's callback.
class AudioFeeder : public juce::Thread
{
  public:
    AudioFeeder(OrvaneAudioProcessor& p, bool silent) : juce::Thread("audio feeder"), processor(p), silence(silent)
    {
        signal = orvane::snapshot::makeResonantNoise(sampleRate, (int) sampleRate * 8);
    }

    void run() override
    {
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (!threadShouldExit())
        {
            block.clear();
            if (!silence)
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, signal, c, position, blockSize);
            position = (position + blockSize) % (signal.getNumSamples() - blockSize);
            processor.processBlock(block, midi);
            cpuSeconds.store(threadCpuSeconds());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    std::atomic<double> cpuSeconds{0.0};

  private:
    OrvaneAudioProcessor& processor;
    bool silence;
    juce::AudioBuffer<float> signal;
};

// Holds the left button on a point and moves the pointer up and down, 60 moves a second.
class PointerDrag
{
  public:
    explicit PointerDrag(juce::Point<int> screenPoint) : origin(screenPoint)
    {
        mover = std::thread([this] { run(); });
    }

    ~PointerDrag()
    {
        stop = true;
        mover.join();
    }

  private:
    void run()
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        XTestFakeMotionEvent(display, -1, origin.x, origin.y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XFlush(display);
        for (int step = 0; !stop; ++step)
        {
            const int phase = step % 80; // 40 px up, 40 px back down
            const int offset = phase < 40 ? -phase : phase - 80;
            XTestFakeMotionEvent(display, -1, origin.x, origin.y + offset, 0);
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
        XCloseDisplay(display);
    }

    juce::Point<int> origin;
    std::atomic<bool> stop{false};
    std::thread mover;
};

// What a window manager does when the user minimises a window.
void setIconified(juce::Component& window, bool iconified)
{
    auto* peer = window.getPeer();
    Display* display = XOpenDisplay(nullptr);
    if (peer == nullptr || display == nullptr)
        return;
    const auto handle = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long state[2] = {iconified ? IconicState : NormalState, 0};
    XChangeProperty(display, handle, wmState, wmState, 32, PropModeReplace, (const unsigned char*) state, 2);
    if (iconified)
        XUnmapWindow(display, handle);
    else
        XMapWindow(display, handle);
    XFlush(display);
    XCloseDisplay(display);
}

// Bare Xvfb (no window manager) answers some of the framework's window requests with errors that
// would otherwise end the process.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

void runMessagesFor(double seconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    bool woken = false;
    juce::Timer::callAfterDelay((int) (seconds * 1000.0) + 1, [&woken] { woken = true; });
    while (!woken || juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

struct Window : juce::DocumentWindow
{
    Window() : juce::DocumentWindow("Orvane", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};

int run(const juce::StringArray& args)
{
    double seconds = 8.0;
    bool silent = false;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = juce::jlimit(1.0, 120.0, args[++i].getDoubleValue());
        else if (args[i] == "--silent")
            silent = true;
        else
        {
            std::fprintf(stderr, "usage: orvane_gui_load [--seconds S] [--silent]\n");
            return 2;
        }
    }
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf(stderr, "orvane_gui_load: no display (run it under xvfb-run)\n");
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);

    OrvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.inputBuses.add(juce::AudioChannelSet::disabled());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    processor.setBusesLayout(stereo);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    const auto scratch =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("orvane-gui-load", "", false);
    scratch.createDirectory();
    auto editor = std::make_unique<OrvaneAudioProcessorEditor>(processor, scratch);
    auto* analyzer = dynamic_cast<orvane::AnalyzerComponent*>(editor->findChildWithID("analyzer"));
    const auto showSpectrum = [analyzer](orvane::SpectrumView view)
    {
        if (analyzer != nullptr)
            analyzer->setSpectrumView(view);
    };
    showSpectrum(orvane::SpectrumView::off);
    Window window;
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(20, 20);
    window.setVisible(true);

    AudioFeeder feeder(processor, silent);
    feeder.startThread(juce::Thread::Priority::highest);

    std::printf("input: %s, %.0f s per scenario\n", silent ? "silence" : "signal", seconds);
    std::printf("%-10s %10s %12s %12s %10s\n", "scenario", "size", "GUI thread", "audio", "others");

    const auto measure = [&](const char* name, const std::function<void()>& begin, const std::function<void()>& end)
    {
        begin();
        runMessagesFor(2.0);
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        const double gui0 = threadCpuSeconds(), audio0 = feeder.cpuSeconds.load(), all0 = processCpuSeconds();
        runMessagesFor(seconds);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        const double gui = threadCpuSeconds() - gui0, audio = feeder.cpuSeconds.load() - audio0;
        const double others = processCpuSeconds() - all0 - gui - audio;
        const auto size = juce::String(editor->getWidth()) + "x" + juce::String(editor->getHeight());
        end();
        std::printf("%-10s %10s %11.1f%% %11.1f%% %9.1f%%\n", name, size.toRawUTF8(), 100.0 * gui / wall,
                    100.0 * audio / wall, 100.0 * others / wall);
        std::fflush(stdout);
    };

    const auto nothing = [] {};
    measure("idle", nothing, nothing);
    const auto spectrumOff = [&] { showSpectrum(orvane::SpectrumView::off); };
    measure(
        "idle-in", [&] { showSpectrum(orvane::SpectrumView::input); }, spectrumOff);
    measure(
        "idle-io", [&] { showSpectrum(orvane::SpectrumView::inputAndOutput); }, spectrumOff);

    std::unique_ptr<PointerDrag> drag;
    measure(
        "dragging",
        [&]
        {
            auto* knob = editor->findChildWithID("depth");
            drag = std::make_unique<PointerDrag>(knob->getScreenBounds().getCentre());
        },
        [&] { drag.reset(); });

    measure(
        "large", [&] { editor->setSize(orvane::layout::maximumWidth, orvane::layout::maximumHeight); },
        [&]
        {
            const auto size = orvane::layout::editorSizeForWidth(orvane::layout::defaultWidth);
            editor->setSize(size.x, size.y);
        });

    measure(
        "hidden", [&] { window.setVisible(false); }, [&] { window.setVisible(true); });
    measure(
        "minimised", [&] { setIconified(window, true); }, [&] { setIconified(window, false); });

    feeder.stopThread(2000);
    window.clearContentComponent();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    processor.releaseResources();
    scratch.deleteRecursively();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Without a window manager nothing has created the WM_STATE atom, and the framework only looks
    // for it (once, when it opens the display) to tell a minimised window. This connection creates
    // it first and stays open, so the server keeps it.
    Display* atomOwner = XOpenDisplay(nullptr);
    if (atomOwner != nullptr)
        XInternAtom(atomOwner, "WM_STATE", False);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    const int result = run(args);
    if (atomOwner != nullptr)
        XCloseDisplay(atomOwner);
    return result;
}
