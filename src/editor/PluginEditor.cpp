/*
 * Builds the plug-in window, ties its controls to the processor's parameters and paints the
 * artwork around them. The constructor loads pictures, adds the children, attaches them to the
 * parameter tree and then sets the size, which runs resized() to place them from design
 * rectangles. Painting copies one cached picture of the unchanging artwork, the children draw over
 * it, and paintOverChildren() adds the value bubble and bypass message last. showingChanged()
 * starts and rests the timers, and the destructor stores the window's size and undoes the
 * registrations.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorCaptions.h"
#include "editor/EditorLayout.h"
#include "editor/EmbeddedUiResources.h"
#include "presets/EditorSettings.h"
#include "processor/PluginProcessor.h"

namespace layout = orvane::layout;
using orvane::parameterId;
using orvane::ParameterIndex;

namespace
{
// The folder list is rebuilt and the picture decoded on each call, so an override file added
// meanwhile is picked up by the next load.
juce::Image loadUiImage(const juce::String& name)
{
    return orvane::EmbeddedUiResources::loadWithOverrides(name, orvane::EmbeddedUiResources::overrideFolders());
}
} // namespace

// An empty userData selects the default folder. presetLibrary is built from userDataFolder, so the
// class must go on declaring the folder first: members are initialised in declaration order.
OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor(OrvaneAudioProcessor& processorToEdit,
                                                       const juce::File& userData)
    : juce::AudioProcessorEditor(processorToEdit), orvaneProcessor(processorToEdit),
      analyzerComponent(processorToEdit.getAnalyzerBridge(), processorToEdit.getParameterTree()),
      reductionMeter(processorToEdit.getAnalyzerBridge()), inputMeter(processorToEdit.getAnalyzerBridge(), false),
      outputMeter(processorToEdit.getAnalyzerBridge(), true),
      userDataFolder(userData == juce::File() ? orvane::defaultUserDataFolder() : userData),
      presetLibrary(processorToEdit.getParameterTree(), orvane::userPresetFolderIn(userDataFolder))
{
    presetLibrary.setUndoHistory(&processorToEdit.getUndoHistory());
    // A button attachment sends the toggle state to its parameter when clicked, so the click
    // itself has to flip that state.
    for (auto* button : {&deltaButton, &sidechainButton, &bypassButton})
    {
        button->setClickingTogglesState(true);
        button->setWantsKeyboardFocus(false);
        button->setRepaintsOnMouseActivity(true);
    }
    for (juce::Button* button :
         {(juce::Button*) &presetPreviousButton, (juce::Button*) &presetNextButton, (juce::Button*) &presetSaveButton,
          (juce::Button*) &presetNameButton, (juce::Button*) &processingModeButton, (juce::Button*) &slotAButton,
          (juce::Button*) &slotBButton, (juce::Button*) &slotCopyButton})
        button->setWantsKeyboardFocus(false);

    analyzerComponent.setComponentID("analyzer");
    reductionMeter.setComponentID("reductionMeter");
    inputMeter.setComponentID("inputMeter");
    outputMeter.setComponentID("outputMeter");
    presetBrowser.setComponentID("presetBrowser");
    presetSavePanel.setComponentID("presetSavePanel");
    presetDialog.setComponentID("presetDialog");

    setLookAndFeel(&customLookAndFeel);
    setOpaque(true);
    // Takes the keys its knobs leave (undo, Escape) and keeps Tab among its own controls.
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);

    // Relaxed ordering makes the flag atomic but orders no other memory: a reader cannot conclude
    // from it that the editor is fully built. The destructor clears it.
    orvaneProcessor.getAnalyzerBridge().editorActive.store(true, std::memory_order_relaxed);

    loadUiImages();

    addAndMakeVisible(analyzerComponent);
    const auto knobs = knobsInLayoutOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        configureKnob(*knobs[i]);
        configureKnobEditing(*knobs[i], (int) i);
        knobs[i]->setComponentID(layout::knobs[i].parameterId);
        addAndMakeVisible(*knobs[i]);
    }
    for (juce::Component* child :
         {(juce::Component*) &reductionMeter, (juce::Component*) &inputMeter, (juce::Component*) &outputMeter,
          (juce::Component*) &deltaButton, (juce::Component*) &sidechainButton, (juce::Component*) &bypassButton,
          (juce::Component*) &presetNameButton, (juce::Component*) &presetPreviousButton,
          (juce::Component*) &presetNextButton, (juce::Component*) &presetSaveButton,
          (juce::Component*) &processingModeButton, (juce::Component*) &slotAButton, (juce::Component*) &slotBButton,
          (juce::Component*) &slotCopyButton})
        addAndMakeVisible(child);
    // Added hidden, and after the other children so that they open in front of them.
    addChildComponent(presetBrowser);
    addChildComponent(presetSavePanel);
    addChildComponent(presetDialog);
    addChildComponent(knobValueEntry);

    configurePresetControls();
    configureComparisonSlots();
    configureProcessingModeControls();
    adoptPresetFromProcessor();

    analyzerComponent.setReductionRangeDb(15.0f);
    analyzerComponent.setEditingEnabled(true);
    analyzerComponent.setVisible(true);

    auto& tree = orvaneProcessor.getParameterTree();
    // The class declares the attachments after the buttons and knobs, so they are destroyed first
    // and never outlive a control they listen to.
    buttonAttachments[0] = std::make_unique<ButtonAttachment>(tree, parameterId(ParameterIndex::delta), deltaButton);
    buttonAttachments[1] =
        std::make_unique<ButtonAttachment>(tree, parameterId(ParameterIndex::sidechain), sidechainButton);
    buttonAttachments[2] = std::make_unique<ButtonAttachment>(tree, parameterId(ParameterIndex::bypass), bypassButton);
    // The overlay follows bypass however it changes, host automation included; the button's hover
    // and press changes leave it alone.
    bypassOverlayRequested = bypassButton.getToggleState();
    // Installed after the attachment has copied the parameter into the button, so the starting
    // state asks for no repaint.
    bypassButton.onStateChange = [this]
    {
        if (bypassButton.getToggleState() == bypassOverlayRequested)
            return;
        bypassOverlayRequested = bypassButton.getToggleState();
        repaint(layout::scaled(layout::bypassOverlay, getWidth(), getHeight()));
    };
    // Attaching also gives the knob its parameter's range, interval and present value;
    // ParameterKnob::nudge() rounds to that interval.
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments[i] = std::make_unique<SliderAttachment>(tree, layout::knobs[i].parameterId, *knobs[i]);

    // Listening starts before the value is read, so a change that falls between the two steps is
    // not missed.
    tree.addParameterListener(parameterId(ParameterIndex::liveMode), this);
    updateProcessingModeFromParameter();

    setResizable(true, true);
    setResizeLimits(layout::minimumWidth, layout::minimumHeight, layout::maximumWidth, layout::maximumHeight);
    if (auto* sizeLimits = getConstrainer())
        sizeLimits->setFixedAspectRatio(layout::aspectRatio);
    // The stored width alone decides the opening size; the height follows from it, in keeping with
    // the fixed aspect ratio set above.
    const auto size = layout::editorSizeForWidth(initialEditorWidth());
    // This calls resized(), so it comes after the limits and the children are set up.
    setSize(size.x, size.y);
    analyzerComponent.setSpectrumView(orvane::storedSpectrumView(getEditorSettingsFile()));
    showingWatcher.check(); // starts the timers once the editor is on screen
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor()
{
    stopTimer();
    orvaneProcessor.getAnalyzerBridge().editorActive.store(false, std::memory_order_relaxed);
    // JUCE components do not own the look-and-feel they are given, so the knobs let go of theirs
    // while it still exists.
    for (auto* knob : knobsInLayoutOrder())
        knob->setLookAndFeel(nullptr);
    // The next window, in any instance or host, opens at this width and spectrum view; a failed write is ignored.
    orvane::storeEditorSize(getEditorSettingsFile(), getWidth(), getHeight(), analyzerComponent.getSpectrumView());
    // The tree belongs to the processor, which outlives this window, and would otherwise go on
    // calling a destroyed listener.
    orvaneProcessor.getParameterTree().removeParameterListener(parameterId(ParameterIndex::liveMode), this);
    // An open mode menu refers to this editor's look-and-feel.
    juce::PopupMenu::dismissAllActiveMenus();
    // customLookAndFeel is a member and is destroyed before the base component, which must not be
    // left pointing at it.
    setLookAndFeel(nullptr);
}

int OrvaneAudioProcessorEditor::initialEditorWidth() const
{
    return orvane::storedEditorWidth(getEditorSettingsFile());
}

juce::File OrvaneAudioProcessorEditor::getEditorSettingsFile() const
{
    return orvane::editorSettingsFileIn(userDataFolder);
}

std::array<OrvaneAudioProcessorEditor::ParameterKnob*, 9> OrvaneAudioProcessorEditor::knobsInLayoutOrder()
{
    // Entry i must be the knob that layout::knobs[i] describes: the constructor takes its
    // parameter and component ID from there, and resized() its bounds. A swap here would give
    // depthKnob another parameter along with another place.
    return {&depthKnob,  &sensitivityKnob, &sharpnessKnob, &isolationKnob, &maxCutKnob,
            &attackKnob, &releaseKnob,     &mixKnob,       &outputKnob};
}

// A picture that cannot be loaded comes back null, and the paint code checks for that and draws a
// substitute or nothing. staticArtwork is composed from the background and grid and rebuilt on a
// change of size or scale, so a call after the first paint would also have to discard it.
void OrvaneAudioProcessorEditor::loadUiImages()
{
    backgroundImage = loadUiImage("background_1739x1379.png");
    gridImage = loadUiImage("Orvane_Analyzer_GraphGrid_1411x759.png");
    bypassMessageImage = loadUiImage("bypass_message.png");

    reductionMeter.setFilmstrip(loadUiImage("Reduction_Meter_filmstrip_26frame.png"));
    reductionMeter.repaint();

    const auto loadToggle = [](ImageToggleButton& button, const char* offName, const char* onName)
    {
        button.setImages(loadUiImage(offName), loadUiImage(onName));
        button.repaint();
    };
    loadToggle(deltaButton, "delta_off.png", "delta_on.png");
    deltaButton.setCaptionSurface(orvane::Caption::Surface::deltaFace);
    loadToggle(sidechainButton, "sidechain_off.png", "sidechain_on.png");
    loadToggle(bypassButton, "Bypass_off.png", "Bypass_on.png");

    const auto loadMomentary = [](ImageMomentaryButton& button, const juce::String& stem)
    {
        // The stem "preset_prev" gives preset_prev_idle.png, preset_prev_hover.png and
        // preset_prev_down.png.
        button.setImages(loadUiImage(stem + "_idle.png"), loadUiImage(stem + "_hover.png"),
                         loadUiImage(stem + "_down.png"));
        button.repaint();
    };
    loadMomentary(presetPreviousButton, "preset_prev");
    loadMomentary(presetNextButton, "preset_next");
    loadMomentary(presetSaveButton, "preset_save");

    processingModeButton.setModeImages(loadUiImage("Precision_Mode.png"), loadUiImage("Live_Mode.png"));
    processingModeButton.repaint();
}

void OrvaneAudioProcessorEditor::showingChanged(bool showing)
{
    // Nothing hidden needs drawing: the displays rest until the editor is on screen again. The editor's
    // own tick keeps running while there is a window, since a minimised one is not always reported.
    const auto tickWhileShowing = [showing](juce::Timer& timer, int intervalMs)
    {
        if (showing)
            timer.startTimer(intervalMs);
        else
            timer.stopTimer();
    };
    tickWhileShowing(analyzerComponent, 1000 / orvane::AnalyzerComponent::ticksPerSecond);
    // 41 ms is about 24 ticks a second.
    tickWhileShowing(reductionMeter, ReductionMeterComponent::tickMs);
    tickWhileShowing(inputMeter, StereoLevelMeterComponent::tickMs);
    tickWhileShowing(outputMeter, StereoLevelMeterComponent::tickMs);
    // A peer means the editor still sits in a native window, even one reported as hidden; without
    // one the editor's own tick stops too.
    if (showing || getPeer() != nullptr)
    {
        // Starting a running timer would restart its countdown, so it is left alone. 15 Hz is a
        // tick about every 66 ms.
        if (!isTimerRunning())
            startTimerHz(15);
    }
    else
    {
        stopTimer();
    }
}

void OrvaneAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const auto place = [w, h](juce::Component& child, layout::DesignRect r)
    { child.setBounds(layout::scaled(r, w, h)); };

    place(analyzerComponent, layout::analyzer);
    const auto knobs = knobsInLayoutOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
        place(*knobs[i], layout::knobs[i].bounds);
    place(reductionMeter, layout::reductionMeter);
    place(inputMeter, layout::inputMeter);
    place(outputMeter, layout::outputMeter);
    place(deltaButton, layout::deltaButton);
    place(sidechainButton, layout::sidechainButton);
    place(bypassButton, layout::bypassButton);
    place(presetNameButton, layout::presetNameButton);
    place(presetPreviousButton, layout::presetPreviousButton);
    place(presetNextButton, layout::presetNextButton);
    place(presetSaveButton, layout::presetSaveButton);
    place(slotAButton, layout::slotAButton);
    place(slotBButton, layout::slotBButton);
    place(slotCopyButton, layout::slotCopyButton);
    place(processingModeButton, layout::processingModeButton);
    place(presetBrowser, layout::presetBrowser);
    place(presetSavePanel, layout::presetSavePanel);
    place(presetDialog, layout::presetSavePanel); // the questions take the save panel's place and look

    // Where the captions' text is at this size: the value bubble keeps clear of it.
    captionAreas.clear();
    // Rebuilt in the order of editorCaptions(), which callers of getCaptionAreas() rely on to
    // match an area to its caption.
    for (const auto& caption : orvane::editorCaptions())
        captionAreas.push_back(orvane::captionTextBounds(caption, w, h));
}

void OrvaneAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The background and the grid never change at one size: they are composed once into one opaque
    // picture, and a paint copies only the part being repainted.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The size in device pixels: 800 wide at a scale of 1.5 gives 1200.
    const int width = juce::roundToInt((float) getWidth() * pixelScale);
    const int height = juce::roundToInt((float) getHeight() * pixelScale);
    // The scale is compared as well as the size, because two scales can give the same pixel count:
    // 1000 at 1.2 and 800 at 1.5 are both 1200 wide, yet the captions and grid must be laid out
    // anew.
    if (staticArtwork.getWidth() != width || staticArtwork.getHeight() != height || staticArtworkScale != pixelScale)
    {
        // No alpha channel is needed, as the editor is opaque and the background fills it. The
        // minimum of 1 keeps the image valid when the editor has no size.
        staticArtwork = juce::Image(juce::Image::RGB, juce::jmax(width, 1), juce::jmax(height, 1), false);
        staticArtworkScale = pixelScale;
        juce::Graphics artwork(staticArtwork);
        // With this transform paintStaticArtwork() works in the editor's own coordinates while
        // drawing at full device resolution.
        artwork.addTransform(juce::AffineTransform::scale(pixelScale));
        paintStaticArtwork(artwork);
    }

    if (pixelScale == 1.0f)
    {
        // At scale 1 source and destination are the same rectangle, so the clipped part is copied
        // without resampling.
        const auto part = g.getClipBounds().getIntersection(getLocalBounds());
        g.drawImage(staticArtwork, part.getX(), part.getY(), part.getWidth(), part.getHeight(), part.getX(),
                    part.getY(), part.getWidth(), part.getHeight());
    }
    else
    {
        // At other scales the whole picture is mapped onto the editor's bounds, and the graphics
        // context's clip limits what is touched.
        g.drawImage(staticArtwork, getLocalBounds().toFloat());
    }
}

void OrvaneAudioProcessorEditor::paintStaticArtwork(juce::Graphics& g)
{
    if (backgroundImage.isValid())
        scaledBackground.draw(g, backgroundImage, getLocalBounds());
    else
        g.fillAll(juce::Colour(0xFFF5F2EE));

    // Drawn after the background, which would otherwise cover the text, and kept in the cached
    // picture with it.
    orvane::drawCaptions(g, orvane::Caption::Surface::background, getWidth(), getHeight());

    const auto grid = layout::scaled(layout::analyzer, getWidth(), getHeight());
    if (gridImage.isValid())
    {
        scaledGrid.draw(g, gridImage, grid);
        return;
    }
    g.setColour(juce::Colour(0x10202930));
    g.fillRoundedRectangle(grid.toFloat(), 10.0f);
    // Half a pixel in on each side centres the 1 px line on whole pixels: a grid at x 10, 100
    // wide, is outlined from 10.5 to 109.5.
    const juce::Rectangle<float> outline{(float) grid.getX() + 0.5f, (float) grid.getY() + 0.5f,
                                         (float) juce::jmax(grid.getWidth() - 1, 0),
                                         (float) juce::jmax(grid.getHeight() - 1, 0)};
    g.setColour(juce::Colour(0x59D9DDE3));
    g.drawRoundedRectangle(outline, 10.0f, 1.0f);
}

void OrvaneAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    // The bubble comes first, so the bypass message covers it where they overlap.
    drawValuePopup(g);

    // The button's present state decides what is drawn; bypassOverlayRequested just tells the
    // state handler whether a repaint is due.
    if (bypassButton.getToggleState() && bypassMessageImage.isValid())
        scaledBypassMessage.draw(g, bypassMessageImage, layout::scaled(layout::bypassOverlay, getWidth(), getHeight()));
}
