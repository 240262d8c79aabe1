#pragma once

#include "editor/AnalyzerComponent.h"
#include "editor/CustomLookAndFeel.h"
#include "editor/EditorCaptions.h"
#include "editor/ScaledImageCache.h"
#include "editor/ShowingWatcher.h"
#include "editor/ValueEntryField.h"
#include "presets/PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OrvaneAudioProcessor;

// The plug-in window: one background artwork scaled with the window, the analyzer, nine knobs,
// three switches, meters, the preset bar and the processing-mode button. It reaches the processor
// only through the parameter tree and the analyzer bridge. Each nested class has its own source.
class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::AudioProcessorValueTreeState::Listener
{
  public:
    // Flat look of the nine main knobs: a thin arc around a plain disc.
    class FlatKnobLookAndFeel : public juce::LookAndFeel_V4
    {
      public:
        void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    // A main knob. Besides turning it takes a typed value (Alt-click, Return, or its menu), a
    // context menu (right-click), arrow-key steps while it has keyboard focus, shown by a ring,
    // and wheel steps of a fixed size. Shift makes steps fine. Every step is one host gesture.
    class ParameterKnob : public juce::Slider
    {
      public:
        // One wheel notch or arrow key; either in the knob's unit or, when proportional, as a
        // share of its travel (for skewed ranges such as times).
        struct Steps
        {
            double notch = 0.01, fine = 0.002;
            bool proportional = true;
        };

        std::function<void(ParameterKnob&)> onContextMenuRequested;
        std::function<void(ParameterKnob&)> onTextEntryRequested;

        void setSteps(Steps newSteps) { steps = newSteps; }
        const Steps& getSteps() const { return steps; }
        // Moves the value by a number of notches (below 0: down) as one gesture. Movements too
        // small for the knob's interval add up over calls, unless atLeastOneInterval.
        void nudge(double notches, bool fine, bool atLeastOneInterval);
        bool isFocusRingShown() const { return focusRingWanted && hasKeyboardFocus(false); }
        // Takes the keyboard focus as Tab gives it, ring shown.
        void focusFromKeyboard();

        void paint(juce::Graphics&) override;
        void mouseDown(const juce::MouseEvent&) override;
        void mouseDrag(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool keyPressed(const juce::KeyPress&) override;
        void focusGained(FocusChangeType) override;
        void focusLost(FocusChangeType) override;

      private:
        void showFocusRing(bool shouldShow);

        Steps steps;
        double pendingNudge = 0.0;
        bool pressTaken = false;      // a right- or Alt-press, which must not turn the knob
        bool focusRingWanted = false; // focus came from the keyboard
        juce::Time lastWheelTime;
    };

    // Deepest current cut of the filter bank as one frame of a 26-frame picture strip.
    class ReductionMeterComponent : public juce::Component, public juce::Timer
    {
      public:
        static constexpr int frameCount = 26;
        static constexpr float fullScaleDb = 18.0f;
        static constexpr int tickMs = 41;

        explicit ReductionMeterComponent(orvane::AnalyzerDataBridge& bridge);
        ~ReductionMeterComponent() override;

        void setFilmstrip(const juce::Image& image) { filmstrip = image; }
        float getDisplayedReductionDb() const { return displayedReductionDb; }
        // The strip frame shown for a displayed reduction (0 = none lit, 25 = all lit).
        static int frameIndexFor(float reductionDb);

        void paint(juce::Graphics&) override;
        void timerCallback() override;

      private:
        orvane::AnalyzerDataBridge* bridge;
        juce::Image filmstrip;
        float displayedReductionDb = 0.0f;
        int requestedFrame = 0; // the frame the last repaint asked for
    };

    // Input or output peak level: two horizontal bars (left over right) and a numeric readout.
    class StereoLevelMeterComponent : public juce::Component, public juce::Timer
    {
      public:
        static constexpr int tickMs = 41;

        StereoLevelMeterComponent(orvane::AnalyzerDataBridge& bridge, bool showsOutput);
        ~StereoLevelMeterComponent() override;

        std::array<float, 2> getDisplayedDb() const { return displayedDb; }
        const juce::String& getReadout() const { return requested.readout; } // what the readout shows
        static juce::String readoutText(float leftDb, float rightDb);

        void paint(juce::Graphics&) override;
        void timerCallback() override;

      private:
        // What paint draws from the displayed levels; a tick that leaves it unchanged repaints nothing.
        struct Drawn
        {
            std::array<float, 2> barDb;
            juce::String readout;
            bool operator==(const Drawn& other) const { return barDb == other.barDb && readout == other.readout; }
        };
        Drawn drawnFor(const std::array<float, 2>& levelsDb) const;

        orvane::AnalyzerDataBridge* bridge;
        bool showsOutput;
        std::array<float, 2> displayedDb{-120.0f, -120.0f};
        Drawn requested = drawnFor(displayedDb); // what the last repaint asked for
    };

    // A switch drawn from an off and an on picture.
    class ImageToggleButton : public juce::Button
    {
      public:
        explicit ImageToggleButton(const juce::String& name) : juce::Button(name) {}
        void setImages(const juce::Image& off, const juce::Image& on);
        // Captions of this surface are drawn over the face (placed in the window's design space).
        void setCaptionSurface(orvane::Caption::Surface surface) { captionSurface = surface; }
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

      private:
        juce::Image offImage, onImage;
        std::optional<orvane::Caption::Surface> captionSurface;
        orvane::ScaledImageCache scaledFace;
    };

    // A push button drawn from idle, hover and pressed pictures.
    class ImageMomentaryButton : public juce::Button
    {
      public:
        explicit ImageMomentaryButton(const juce::String& name) : juce::Button(name) {}
        void setImages(const juce::Image& idle, const juce::Image& hover, const juce::Image& down);
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

      private:
        juce::Image idleImage, hoverImage, downImage;
        orvane::ScaledImageCache scaledFace;
    };

    // Shows the processing mode (Precision or Live); a click opens the mode menu.
    class ProcessingModeButton : public juce::Button
    {
      public:
        explicit ProcessingModeButton(const juce::String& name) : juce::Button(name) {}
        void setModeImages(const juce::Image& precision, const juce::Image& live);
        void setLiveMode(bool isLive) { liveMode = isLive; }
        bool isLiveMode() const { return liveMode; }
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

      private:
        bool liveMode = false;
        std::array<juce::Image, 2> modeImages;
        orvane::ScaledImageCache scaledFace;
    };

    // The current preset's name, marked " *" while the settings differ from it; a click opens the
    // preset browser.
    class PresetNameButton : public juce::Button
    {
      public:
        explicit PresetNameButton(const juce::String& name) : juce::Button(name) {}
        void setPresetName(const juce::String& name);
        const juce::String& getPresetName() const { return presetName; }
        void setModified(bool shouldBeMarked);
        bool isModified() const { return modified; }
        // What the bar shows: the name, with the marker when modified.
        juce::String getShownText() const { return modified ? presetName + " *" : presetName; }
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

      private:
        juce::String presetName{"Default"};
        bool modified = false;
    };

    // One face of the A/B control beside the preset bar: a slot, lit while it is the active one, or
    // the copy button. Drawn in the preset bar's look; the text is never below 10 px.
    class ComparisonSlotButton : public juce::Button
    {
      public:
        ComparisonSlotButton(const juce::String& name, const juce::String& textToShow)
            : juce::Button(name), text(textToShow)
        {
        }
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

      private:
        juce::String text;
    };

    using PresetEntry = orvane::PresetEntry;

    // Categories and presets to choose from; hidden until opened from the preset name. It draws
    // and hit-tests everything itself in a 995 x 838 design space and holds no preset logic: it
    // shows a copy of the list and reports choices through its callbacks.
    class PresetBrowserComponent : public juce::Component
    {
      public:
        std::function<void(int entryIndex)> onPresetChosen;
        std::function<void()> onClose;
        std::function<void(int entryIndex)> onRenamePreset;
        std::function<void(int entryIndex)> onDeletePreset;
        std::function<void(const juce::String& category)> onRenameCategory;
        std::function<void(const juce::String& category)> onDeleteCategory;

        // Shows a context menu with its placement (at the pointer) and hands its result (0 when
        // dismissed) to the callback later. When null, the menu is shown asynchronously; tests
        // answer it themselves, since a real menu needs a desktop window.
        std::function<void(const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void(int)>)> showMenu;

        void setEntries(std::vector<PresetEntry> list, juce::String currentCategory, juce::String currentName);
        // Lists this category's presets, when the column holds it.
        void showCategory(const juce::String& category);

        const std::vector<PresetEntry>& getEntries() const { return entries; }
        const std::vector<juce::String>& getCategories() const { return categories; }
        const juce::String& getShownCategory() const { return shownCategory; }

        // The context menus of user rows: 1 renames, 2 deletes.
        static juce::PopupMenu categoryMenu();
        static juce::PopupMenu presetMenu();

        // Hit rectangles in pixels at the current size; rows count from 0 down their column.
        juce::Rectangle<int> closeButtonArea() const;
        juce::Rectangle<int> categoryRowArea(int row) const;
        juce::Rectangle<int> presetRowArea(int row) const;

        void paint(juce::Graphics&) override;
        void mouseDown(const juce::MouseEvent&) override;

      private:
        juce::Rectangle<int> hitArea(float x, float y, float w, float h) const;
        void openMenu(const juce::PopupMenu& menu, juce::Point<int> screenPosition,
                      std::function<void(PresetBrowserComponent&, int)> onResult);

        std::vector<PresetEntry> entries;
        std::vector<juce::String> categories;
        juce::String shownCategory{"Utility"};
        juce::String currentName{"Default"};
    };

    // Name and category of a user preset to save; hidden until opened from the save button.
    // Only user categories can be chosen or created here.
    class PresetSaveComponent : public juce::Component
    {
      public:
        static constexpr int maximumNameLength = 48;
        static constexpr int maximumCategoryLength = 32;
        static constexpr const char* newCategoryItem = "New Category...";

        std::function<void(const juce::String& name, const juce::String& category)> onSave;
        std::function<void()> onCancel;

        PresetSaveComponent();

        // Offers these categories (trimmed; blanks, factory names and repeats dropped; "User" when
        // none is left), then "New Category...", with defaultCategory selected when offered.
        void setCategories(const std::vector<juce::String>& categories, const juce::String& defaultCategory);
        void setPresetName(const juce::String& name);

        void updateNewCategoryVisibility();
        // The category the save will use: the chosen one, or the new name; "User" when blank.
        juce::String selectedCategory() const;
        // One line under the fields saying why the last save failed; empty hides it. Opening
        // the panel (setCategories) clears it.
        void showFailure(const juce::String& reason);
        const juce::String& getFailure() const { return failure; }

        void visibilityChanged() override;
        void paint(juce::Graphics&) override;
        void resized() override;

      private:
        void triggerSave();

        juce::TextEditor nameEditor;
        juce::ComboBox categoryBox;
        juce::TextEditor newCategoryEditor;
        juce::TextButton saveButton{"SAVE"};
        juce::TextButton cancelButton{"CANCEL"};
        std::vector<juce::String> userCategories;
        juce::String failure;
    };

    // A question about the preset library, asked over the editor in the save panel's look: a
    // title, a message, an optional one-line field and two or three buttons. Escape, and the
    // button whose result is 0, cancel; Return takes the last button. Hidden until asked.
    class PresetDialogComponent : public juce::Component
    {
      public:
        struct Choice
        {
            juce::String text;
            int result;
        };
        struct Question
        {
            juce::String title, message;
            juce::String fieldLabel; // empty: no field
            juce::String fieldText;
            int maximumLength = 0;       // of the field; 0: no limit
            std::vector<Choice> choices; // left to right
        };
        using Answer = std::function<void(int result, const juce::String& text)>;

        PresetDialogComponent();

        // Shows the question; one still unanswered is answered 0 first.
        void ask(Question newQuestion, Answer onAnswer);
        // Hides the dialog, then hands the result and the field's text to the question's answer.
        void answer(int result);
        // Answers 0 when a question is open.
        void dismiss();
        const Question& getQuestion() const { return question; }

        bool keyPressed(const juce::KeyPress&) override;
        void visibilityChanged() override;
        void paint(juce::Graphics&) override;
        void resized() override;

      private:
        juce::TextEditor field;
        std::vector<std::unique_ptr<juce::TextButton>> buttons, retiredButtons;
        Question question;
        Answer pendingAnswer;
    };

    // One line of text asked of the user (the rename dialogs).
    struct TextPrompt
    {
        juce::String title, message, fieldName, fieldLabel, initialText;
        int maximumLength = 0;
    };
    // Gets the pressed button's result (0 cancelled, 1 confirmed) and the text.
    using TextPromptCallback = std::function<void(int result, const juce::String& text)>;

    // userDataFolder: the "Orvane" folder holding the user presets and the editor settings; empty
    // means the one in the user's application-data folder.
    explicit OrvaneAudioProcessorEditor(OrvaneAudioProcessor& processor, const juce::File& userDataFolder = {});
    ~OrvaneAudioProcessorEditor() override;

    juce::File getEditorSettingsFile() const;
    juce::File getUserPresetDirectory() const { return presetLibrary.getUserPresetDirectory(); }

    // Shows a prompt and answers later. When null, the editor's own dialog asks it.
    std::function<void(const TextPrompt&, TextPromptCallback)> showTextPrompt;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    juce::String formatKnobTooltipValue(const juce::Slider& slider) const;

    bool keyPressed(const juce::KeyPress&) override;
    void mouseDown(const juce::MouseEvent&) override;

    // Shows a context menu at a component. When null, the menu pops up asynchronously there;
    // tests take the menu themselves, since a real menu needs a desktop window.
    std::function<void(const juce::PopupMenu&, juce::Component& target)> showContextMenu;

    // The knob menu: "Enter value…", "Reset to default", undo and redo, then the host's own
    // entries for the knob's parameter when the host offers them.
    juce::PopupMenu createKnobMenu(ParameterKnob& knob);
    // Opens the field for a typed value in the value bubble's place.
    void openKnobValueEntry(ParameterKnob& knob);
    orvane::ValueEntryField& getKnobValueEntry() { return knobValueEntry; }
    // Undo and redo of parameter edits (Ctrl+Z and Ctrl+Shift+Z, and the menus).
    bool undoParameterEdit();
    bool redoParameterEdit();

    // The A/B copy menu: "Copy A to B" and "Copy B to A".
    juce::PopupMenu createSlotCopyMenu();

    // The knob whose value bubble is up, or null.
    const juce::Slider* getValuePopupSlider() const { return valuePopupVisible ? valuePopupSlider : nullptr; }
    const juce::String& getValuePopupText() const { return valuePopupText; }
    // What the bubble covers (box and pointer); empty when none is up.
    juce::Rectangle<float> getValuePopupBubble() const;
    // Where each caption's text is at the present size (in the order of orvane::editorCaptions()).
    const std::vector<juce::Rectangle<float>>& getCaptionAreas() const { return captionAreas; }

  private:
    void configureKnob(juce::Slider& knob);
    void configureKnobEditing(ParameterKnob& knob, int layoutIndex);
    juce::RangedAudioParameter* knobParameter(const juce::Component& knob) const;
    void addUndoItems(juce::PopupMenu& menu);
    void showMenu(const juce::PopupMenu& menu, juce::Component& target);
    void refreshValuePopup(juce::Slider& knob);
    void drawValuePopup(juce::Graphics& g);
    void paintStaticArtwork(juce::Graphics& g);
    juce::Rectangle<int> valuePopupArea() const; // all the bubble draws (with its shadow); empty when none
    void repaintValuePopup();
    void showingChanged(bool showing);
    void loadUiImages();
    void configurePresetControls();
    void refreshPresetEntries();
    void togglePresetBrowser();
    void openPresetSavePanel();
    void renameUserPresetAtIndex(int index);
    void renameUserCategory(const juce::String& category);
    void askToRenamePreset(const orvane::PresetEntry& entry, const juce::String& text, const juce::String& message);
    void askToRenameCategory(const juce::String& oldCategory, const juce::String& text, const juce::String& message);
    void askForText(const TextPrompt& prompt, TextPromptCallback callback);
    void askPresetQuestion(PresetDialogComponent::Question question, PresetDialogComponent::Answer answer);
    void savePresetFromPanel(const juce::String& name, const juce::String& category);
    void writePresetFromPanel(const juce::String& name, const juce::String& category,
                              orvane::PresetLibrary::NameTaken whenNameTaken);
    void confirmDeletePreset(int index);
    void confirmDeleteCategory(const juce::String& category);
    // Names the preset the processor holds (a restored project's), then keeps the marker current.
    void adoptPresetFromProcessor();
    void updatePresetBar();
    void configureComparisonSlots();
    void updateComparisonSlots();
    void configureProcessingModeControls();
    void showProcessingModeMenu();
    void updateProcessingModeFromParameter();
    int initialEditorWidth() const;
    std::array<ParameterKnob*, 9> knobsInLayoutOrder();

    // Carries a change of "live_mode" from whatever thread reported it to the message thread;
    // destroying it cancels a pending update.
    struct LiveModeRefresh : juce::AsyncUpdater
    {
        explicit LiveModeRefresh(OrvaneAudioProcessorEditor& owner) : editor(owner) {}
        ~LiveModeRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { editor.updateProcessingModeFromParameter(); }
        OrvaneAudioProcessorEditor& editor;
    };

    OrvaneAudioProcessor& orvaneProcessor;
    orvane::CustomLookAndFeel customLookAndFeel;
    FlatKnobLookAndFeel flatKnobLookAndFeel;

    orvane::AnalyzerComponent analyzerComponent;
    ReductionMeterComponent reductionMeter;
    StereoLevelMeterComponent inputMeter;
    StereoLevelMeterComponent outputMeter;

    juce::Image backgroundImage, gridImage, bypassMessageImage;
    orvane::ScaledImageCache scaledBackground, scaledGrid, scaledBypassMessage;
    juce::Image staticArtwork; // background, captions and grid composed at the device size of the last paint
    std::vector<juce::Rectangle<float>> captionAreas;
    float staticArtworkScale = 0.0f;

    ImageToggleButton deltaButton{"Delta"};
    ImageToggleButton sidechainButton{"Sidechain"};
    ImageToggleButton bypassButton{"Bypass"};
    ImageMomentaryButton presetPreviousButton{"Preset Previous"};
    ImageMomentaryButton presetNextButton{"Preset Next"};
    ImageMomentaryButton presetSaveButton{"Preset Save"};
    PresetNameButton presetNameButton{"Preset Name"};
    ComparisonSlotButton slotAButton{"Slot A", "A"};
    ComparisonSlotButton slotBButton{"Slot B", "B"};
    ComparisonSlotButton slotCopyButton{"Copy Slot", "Copy"};
    ProcessingModeButton processingModeButton{"Processing Mode"};
    PresetBrowserComponent presetBrowser;
    PresetSaveComponent presetSavePanel;
    PresetDialogComponent presetDialog;

    ParameterKnob depthKnob, sensitivityKnob, sharpnessKnob, isolationKnob, maxCutKnob, attackKnob, releaseKnob,
        mixKnob, outputKnob;

    juce::File userDataFolder;
    orvane::PresetLibrary presetLibrary; // entries, current category and name
    juce::uint32 restoredStatesSeen = 0; // the processor's count when the preset was last adopted
    juce::uint32 slotChangesSeen = 0;    // the slots' count when the bar last followed them

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::array<std::unique_ptr<ButtonAttachment>, 3> buttonAttachments;
    std::array<std::unique_ptr<SliderAttachment>, 9> sliderAttachments;

    juce::Slider* valuePopupSlider = nullptr;
    juce::String valuePopupText;
    juce::uint32 valuePopupShownMs = 0;
    bool valuePopupVisible = false;
    juce::Rectangle<int> valuePopupRequestedArea; // where the last repaint of the bubble went
    bool bypassOverlayRequested = false;          // the overlay state the last repaint asked for

    orvane::ValueEntryField knobValueEntry;
    ParameterKnob* valueEntryKnob = nullptr;

    LiveModeRefresh liveModeRefresh{*this};
    // Rests the display timers while nothing of the editor is on screen.
    orvane::ShowingWatcher showingWatcher{*this, [this](bool showing) { showingChanged(showing); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioProcessorEditor)
};
