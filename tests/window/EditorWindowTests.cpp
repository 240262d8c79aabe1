// The editor in a real window, under Xvfb (CTest starts this program through xvfb-run): its display
// timers tick only while it is on screen.

#include "editor/PresetPanelTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace orvane;
using namespace orvane::test;

namespace
{
// Without a window manager nothing creates the WM_STATE atom, and the framework looks for it only
// once, when it opens the display, to tell a minimised window. Created here before the tests start
// and held by an open connection, so the server keeps it.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        display = XOpenDisplay(nullptr);
        if (display != nullptr)
            XInternAtom(display, "WM_STATE", False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
} windowManagerAtoms;

// Bare Xvfb answers some of the framework's window requests with errors that would end the process.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// What a window manager does when the user minimises or restores a window.
void setIconified(juce::Component& window, bool iconified)
{
    Display* display = windowManagerAtoms.display;
    auto* peer = window.getPeer();
    ASSERT_TRUE(display != nullptr && peer != nullptr);
    const auto handle = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long state[2] = {iconified ? IconicState : NormalState, 0};
    XChangeProperty(display, handle, wmState, wmState, 32, PropModeReplace, (const unsigned char*) state, 2);
    if (iconified)
        XUnmapWindow(display, handle);
    else
        XMapWindow(display, handle);
    XSync(display, False);
}

struct HostWindow : juce::DocumentWindow
{
    HostWindow() : juce::DocumentWindow("Orvane", juce::Colours::black, 0) {}
    void closeButtonPressed() override {}
};

class EditorWindowTest : public ::testing::Test
{
  protected:
    ScratchFolder scratch;
    OrvaneAudioProcessor processor;
    EditorPtr editor;
    std::unique_ptr<HostWindow> window;

    void SetUp() override
    {
        if (windowManagerAtoms.display == nullptr ||
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (CTest runs this under xvfb-run)";
        XSetErrorHandler(ignoreXErrors);
        editor = openEditorWithUserData(processor, scratch.folder);
        window = std::make_unique<HostWindow>();
        window->setContentNonOwned(editor.get(), true);
        window->setTopLeftPosition(40, 40);
        window->setVisible(true);
        ASSERT_TRUE(pumpMessagesUntil([this] { return editor->isShowing(); }));
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset();
    }

    juce::Timer& timerOf(const char* idOrName) { return *dynamic_cast<juce::Timer*>(findChild(*editor, idOrName)); }

    // Every display timer at its own rate, or none at all.
    int displaysTicking()
    {
        int ticking = 0;
        for (const auto* id : {"analyzer", "reductionMeter", "inputMeter", "outputMeter"})
            if (timerOf(id).getTimerInterval() == 1000 / 24)
                ++ticking;
        return ticking;
    }
};
} // namespace

TEST_F(EditorWindowTest, DisplaysTickOnlyWhileTheEditorIsOnScreen)
{
    EXPECT_EQ(displaysTicking(), 4);
    EXPECT_EQ(dynamic_cast<juce::Timer&>(*editor).getTimerInterval(), 1000 / 15);

    window->setVisible(false);
    EXPECT_EQ(displaysTicking(), 0) << "a hidden window";
    window->setVisible(true);
    EXPECT_EQ(displaysTicking(), 4);

    // A minimised window is noticed by the editor's own tick, not reported on every platform.
    setIconified(*window, true);
    EXPECT_TRUE(pumpMessagesUntil([this] { return displaysTicking() == 0; })) << "a minimised window";
    setIconified(*window, false);
    EXPECT_TRUE(pumpMessagesUntil([this] { return displaysTicking() == 4; })) << "restored";

    editor->setVisible(false);
    EXPECT_EQ(displaysTicking(), 0) << "the editor hidden inside its window";
    editor->setVisible(true);
    EXPECT_EQ(displaysTicking(), 4);

    // Taken out of its window (a host closing the view but keeping the editor), nothing ticks at all.
    window->clearContentComponent();
    EXPECT_EQ(displaysTicking(), 0);
    EXPECT_FALSE(dynamic_cast<juce::Timer&>(*editor).isTimerRunning());
}
