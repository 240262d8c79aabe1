/*
 * Opens, draws and closes editors while audio runs on another thread, and checks the state the two
 * sides share. The processor writes its meters to the analyzer bridge, whose editorActive flag
 * follows the editor's life. AudioThread plays the host's audio side, and waitFor lets a test wait
 * for its progress without handling messages. Parameter changes from another thread reach the
 * buttons through the message queue, so those tests pump messages before looking. Locals are
 * declared as processor, audio thread, editor where all three occur, so destruction closes the
 * editor first, then stops the audio, and the processor goes last.
 */
#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvane;

namespace
{
// Feeds the processor blocks of noise on its own thread, as a host's audio thread would.
class AudioThread
{
  public:
    // The processor is prepared before the thread starts, so no block arrives unprepared. The
    // processor must outlive this object, which keeps a reference to it.
    explicit AudioThread(OrvaneAudioProcessor& p) : processor(p)
    {
        processor.setRateAndBufferSizeDetails(48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        thread = std::thread([this] { run(); });
    }

    // Stop and join before releasing resources, or a block could still be running on them.
    // Destroying a thread that was not joined would also terminate the program.
    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    int blocksProcessed() const { return blocks.load(); }

  private:
    void run()
    {
        juce::Random random(7);
        // processBlock works in place, so one buffer has to hold the larger of the input and
        // output channel counts. The count is read once, so the bus layout must be set before the
        // thread starts.
        const int channels = juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            // Refill for each block, because the processor has overwritten the buffer with its
            // output. The noise lies within 0.5 of zero, peaking near -6 dB, well above the -20 dB
            // that the tests wait for.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            processor.processBlock(buffer, midi);
            ++blocks;
            // A block of 256 samples lasts 5.3 ms at 48 kHz, so this pause runs the audio much
            // faster than real time while still yielding the processor core.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    OrvaneAudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

// Polls about once a millisecond, up to 2000 times, so a condition that never holds fails the test
// after some two seconds or more instead of hanging it. The condition is evaluated again at the
// end for the result.
bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

juce::Colour pixelAtDesignPoint(const juce::Image& snapshot, int x, int y)
{
    // Multiply before dividing: in whole numbers x / designWidth would be 0. At a width of 783,
    // design x 800 maps to 800 * 783 / 1739 = 360.
    return snapshot.getPixelAt(x * snapshot.getWidth() / layout::designWidth,
                               y * snapshot.getHeight() / layout::designHeight);
}
} // namespace

TEST(EditorLifetime, EditorActiveFollowsTheEditorWhileAudioRuns)
{
    OrvaneAudioProcessor processor;
    auto& bridge = processor.getAnalyzerBridge();
    AudioThread audio(processor);

    for (int round = 0; round < 12; ++round)
    {
        EXPECT_FALSE(bridge.editorActive.load());
        {
            auto editor = test::openEditor(processor);
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(bridge.editorActive.load());
            const int blocksAtOpen = audio.blocksProcessed();
            // More than two further blocks means that at least one both began and ended with the
            // editor open, even if another was under way when it opened.
            ASSERT_TRUE(waitFor([&] { return audio.blocksProcessed() > blocksAtOpen + 2; }));
            // Every third round also resizes, to a slightly different width each time, so the
            // layout changes while audio is running.
            if (round % 3 == 0)
                editor->setSize(1000 + round, 793);
            editor->createComponentSnapshot(editor->getLocalBounds(), true, 0.5f);
        }
        // The editor is destroyed at the end of the inner scope, and the flag must already be down
        // by then, with no message pumping.
        EXPECT_FALSE(bridge.editorActive.load());
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }
}

TEST(EditorLifetime, MetersAreFedOnlyWhileAnEditorIsOpen)
{
    OrvaneAudioProcessor processor;
    auto& meters = processor.getAnalyzerBridge().meters;
    AudioThread audio(processor);
    ASSERT_TRUE(waitFor([&] { return audio.blocksProcessed() > 10; }));
    // More than ten blocks of loud noise have passed, yet the peak is still exactly its -120 dB
    // resting value: without an editor the meters are left untouched.
    EXPECT_EQ(meters.load().inputPeakDb[0], -120.0f);

    auto editor = test::openEditor(processor);
    ASSERT_TRUE(waitFor([&] { return meters.load().inputPeakDb[0] > -20.0f; }));
}

TEST(EditorLifetime, TheKeyLevelReachesTheEditorWithSidechainOn)
{
    // A connected key of noise, and no key at all (the sidechain bus disabled, as many hosts leave it).
    for (const bool keyConnected : {true, false})
    {
        OrvaneAudioProcessor processor;
        auto layout = processor.getBusesLayout();
        ASSERT_EQ(layout.inputBuses.size(), 2);
        // Input bus 1 carries the key. It is set before AudioThread starts, because preparation
        // and the buffer's channel count depend on the layout.
        layout.inputBuses.getReference(1) =
            keyConnected ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE(processor.setBusesLayout(layout));
        test::setParameter(processor, "sidechain", 1.0f);
        auto& meters = processor.getAnalyzerBridge().meters;

        AudioThread audio(processor);
        auto editor = test::openEditor(processor);
        // The input peak shows that metering has begun. The further blocks below then give the key
        // level time to arrive, so the -120 dB case is not passed merely by looking too early.
        ASSERT_TRUE(waitFor([&] { return meters.load().inputPeakDb[0] > -20.0f; }));
        const int blocksNow = audio.blocksProcessed();
        ASSERT_TRUE(waitFor([&] { return audio.blocksProcessed() > blocksNow + 2; }));
        if (keyConnected)
            EXPECT_GT(meters.load().keyPeakDb, -20.0f);
        else
            EXPECT_EQ(meters.load().keyPeakDb, -120.0f);
    }
}

TEST(EditorSnapshot, RendersHeadlessAtAnySize)
{
    OrvaneAudioProcessor processor;
    auto editor = test::openEditor(processor);
    for (const auto size : {juce::Point<int>(850, 674), juce::Point<int>(783, 621), juce::Point<int>(1739, 1379)})
    {
        editor->setSize(size.x, size.y);
        const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ(snapshot.getWidth(), size.x);
        ASSERT_EQ(snapshot.getHeight(), size.y);
        // The analyzer's dark field and the light panel below it are both there.
        EXPECT_LT(pixelAtDesignPoint(snapshot, 800, 600).getBrightness(), 0.2f);
        EXPECT_GT(pixelAtDesignPoint(snapshot, 260, 1100).getBrightness(), 0.85f);
    }
}

TEST(EditorSnapshot, BypassOverlayIsDrawnExactlyWhileBypassIsOn)
{
    OrvaneAudioProcessor processor;
    auto editor = test::openEditor(processor);
    // At the design size the overlay's coordinates are image pixels and need no conversion.
    editor->setSize(layout::designWidth, layout::designHeight);
    const auto snapshot = [&] { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); };
    const auto overlayCentre = [](const juce::Image& image)
    { return image.getPixelAt(layout::bypassOverlay.x + 700, layout::bypassOverlay.y + 600); };
    // The margin of 12 keeps neutral greys, and small differences in tint, from counting as blue.
    const auto isBlue = [](juce::Colour c) { return c.getBlue() > c.getRed() + 12; };

    const auto off = snapshot();
    EXPECT_FALSE(isBlue(overlayCentre(off)));

    // Bypass switched by the host from another thread: the overlay follows without any mouse action.
    std::thread host([&] { test::setParameter(processor, "bypass", 1.0f); });
    host.join();
    auto* bypassButton = dynamic_cast<juce::Button*>(test::findChild(*editor, "Bypass"));
    // The change came from another thread, so the button learns of it through a posted message.
    // Waiting for the button also makes sure that the snapshot below is taken after the update.
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return bypassButton->getToggleState(); }));
    const auto on = snapshot();
    EXPECT_TRUE(isBlue(overlayCentre(on)));

    // Outside the overlay and the bypass switch nothing changes.
    for (const auto point : {juce::Point<int>(300, 60), juce::Point<int>(150, 1200), juce::Point<int>(600, 1350)})
        EXPECT_EQ(off.getPixelAt(point.x, point.y).getARGB(), on.getPixelAt(point.x, point.y).getARGB());

    // Changed on the test's own thread, the parameter takes effect in the editor at once, so the
    // snapshot follows without pumping.
    test::setParameter(processor, "bypass", 0.0f);
    EXPECT_FALSE(isBlue(overlayCentre(snapshot())));
}

TEST(EditorProcessingMode, ButtonFollowsLiveModeFromAnyThread)
{
    OrvaneAudioProcessor processor;
    auto editor = test::openEditor(processor);
    auto* modeButton =
        dynamic_cast<OrvaneAudioProcessorEditor::ProcessingModeButton*>(test::findChild(*editor, "Processing Mode"));
    ASSERT_NE(modeButton, nullptr);
    EXPECT_FALSE(modeButton->isLiveMode());

    std::thread host([&] { test::setParameter(processor, "live_mode", 1.0f); });
    // Joining first makes sure that the parameter is already set, so the wait below covers just
    // the delivery of the update.
    host.join();
    EXPECT_TRUE(test::pumpMessagesUntil([&] { return modeButton->isLiveMode(); }));

    test::setParameter(processor, "live_mode", 0.0f);
    EXPECT_TRUE(test::pumpMessagesUntil([&] { return !modeButton->isLiveMode(); }));
}

TEST(EditorProcessingMode, AnEditorOpenedInLiveModeShowsIt)
{
    OrvaneAudioProcessor processor;
    test::setParameter(processor, "live_mode", 1.0f);
    auto editor = test::openEditor(processor);
    auto* modeButton =
        dynamic_cast<OrvaneAudioProcessorEditor::ProcessingModeButton*>(test::findChild(*editor, "Processing Mode"));
    // No messages are pumped here: the editor must read the current mode while it is being built,
    // as no change will follow to tell it.
    EXPECT_TRUE(modeButton->isLiveMode());
}

TEST(EditorProcessingMode, ANotificationPendingWhenTheEditorCloses)
{
    OrvaneAudioProcessor processor;
    {
        auto editor = test::openEditor(processor);
        test::setParameter(processor, "live_mode", 1.0f);
    }
    // The posted update must not reach the deleted editor.
    test::pumpMessagesUntil([] { return false; }, 50);
    SUCCEED();
}
