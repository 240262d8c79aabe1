#pragma once

#include "analysis/ResonanceTally.h"
#include "editor/AnalyzerAxes.h"
#include "editor/SpectrumDisplay.h"
#include "editor/ValueEntryField.h"
#include "engine/AnalyzerDataBridge.h"
#include "engine/AnalyzerSnapshotReader.h"
#include "processor/SuppressorSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane
{
// The spectrum display over the grid artwork: the live reduction curve from the analyzer bridge,
// the combined guide curve, the selected band's own curve, a node per guide band and the card of
// the selected band. It paints no background, so the grid painted by the editor shows through.
// The guide nodes are edited here with the mouse; every edit is a parameter write inside a change
// gesture, and the component keeps no band values of its own, only the selection and the drag.
class AnalyzerComponent : public juce::Component, public juce::Timer
{
  public:
    static constexpr std::array<float, 11> axisFrequencies = analyzerAxes::frequencies;
    static constexpr std::array<float, 11> axisX = analyzerAxes::x;
    static constexpr std::array<float, 11> axisDb = analyzerAxes::db;
    static constexpr std::array<float, 11> axisY = analyzerAxes::y;

    static constexpr float nodeHitDistance = 18.0f;  // a node is hit closer than this
    static constexpr float dragStartDistance = 4.0f; // a press becomes a drag this far from its point
    static constexpr float dragLowestDb = -15.0f, dragHighestDb = 15.0f; // the grid's range
    static constexpr float wheelExponent = 0.85f, wheelShiftFactor = 0.25f, wheelDeadZone = 0.0001f;
    static constexpr float lowestWheelQ = 0.25f, highestWheelQ = 8.0f;
    static constexpr int cardWidth = 270, cardHeight = 80, cardMargin = 12, cardNodeGap = 24;
    static constexpr int ticksPerSecond = 24;
    // The card keeps this far above the 0 dB line, below which every cut is drawn.
    static constexpr int cardCurveGap = 8;
    // Nodes are drawn at least this far inside the display (their ring and halo), so one at a
    // corner of the grid shows whole.
    static constexpr float nodeFrameInset = 13.0f;

    AnalyzerComponent(AnalyzerDataBridge& bridge, juce::AudioProcessorValueTreeState& parameters);
    ~AnalyzerComponent() override;

    void setReductionRangeDb(float rangeDb);
    float getReductionRangeDb() const { return reductionRangeDb; }

    void setEditingEnabled(bool shouldAllowEditing) { editingEnabled = shouldAllowEditing; }
    bool isEditingEnabled() const { return editingEnabled; }

    // Axis maps inside a display area, and their inverses for a pointer in a component of the given
    // size (a size of 0 gives 20 Hz and 0 dB).
    static float frequencyToX(float frequencyHz, juce::Rectangle<float> area);
    static float dbToY(float levelDb, juce::Rectangle<float> area);
    static float xToFrequency(float x, float width);
    static float yToDb(float y, float height);

    // One band's (boost, cut) terms in dB; (0, 0) for an inactive band or an index outside 0..5.
    std::pair<float, float> guideBandCurvePartsAtFrequency(int band, float frequencyHz) const;
    // What the curve of one band shows: its own boost with every band's cuts, within [-24, 24] dB.
    float guideBandDisplayDbAtFrequency(int band, float frequencyHz) const;
    // The guide the detector uses for the present parameter values.
    float combinedGuideDbAtFrequency(float frequencyHz) const;
    // A band's node: at its frequency and at its gain held to the grid's +-15 dB, kept whole
    // inside the area.
    juce::Point<float> guideNodePosition(int band, juce::Rectangle<float> area) const;

    // The guide band values as the display reads them from the parameters, with fallbacks for any
    // parameter the tree does not have.
    SuppressorSettings guideSettings() const;

    struct CurvePoint
    {
        float frequencyHz;
        float levelDb;
        juce::Point<float> position;
    };
    // The points a guide curve is drawn through: for a band 0..5 that band's curve, for -1 the combined curve.
    std::vector<CurvePoint> guideCurvePoints(int band, juce::Rectangle<float> area) const;
    static int guideCurvePointCount(float width);

    // The reduction map smoothed across neighbouring points, as the curve draws it.
    static std::array<float, analyzerPointCount>
    smoothAcrossPoints(const std::array<float, analyzerPointCount>& amount);

    // One display tick of the snapshot reader: a new copy when there is one, one smoothing step.
    void smoothToLatestSnapshot()
    {
        const bool newPublication = snapshots.smoothToLatestSnapshot();
        if (newPublication)
            tallyPublishedBands();
        tickSpectrum(newPublication);
    }
    const AnalyzerSnapshot& getDisplayedSnapshot() const { return snapshots.displayedSnapshot(); }
    const AnalyzerSnapshot& getLatestSnapshot() const { return snapshots.latestSnapshot(); }

    int getSelectedBand() const { return selectedBand; }
    juce::Rectangle<int> getInlineEditorBounds() const { return inlineEditorBounds; }
    juce::ComboBox& getShapeSelector() { return shapeSelector; }
    juce::Label& getBandLabel() { return bandLabel; }

    // The card's value cells (0 frequency, 1 depth, 2 Q) in component pixels; empty without a card.
    juce::Rectangle<int> getCardValueCell(int cell) const;
    // Opens the field for typing the selected band's value of a cell, over that cell.
    void openCardValueEntry(int cell);
    ValueEntryField& getCardValueEntry() { return cardValueEntry; }
    // Deselects the band and so closes its card; false when there was none.
    bool closeCard();

    int findGuideBandAt(const juce::MouseEvent& event, juce::Rectangle<float> area) const;

    // With Sidechain on, a key at or below keySilenceDb for keySilenceTicks display ticks (one
    // second) in a row shows a "no key signal" note at the top left of the display.
    static constexpr float keySilenceDb = -90.0f;
    static constexpr int keySilenceTicks = ticksPerSecond;
    bool isKeySignalNoteShown() const { return keySignalNoteShown; }
    juce::Rectangle<int> keySignalNoteArea() const;

    // The spectrum behind the curves (AnalyzerComponentSpectrum.cpp). The view is the user's choice,
    // kept in the editor settings file; the view drawn is the key's only while Sidechain is on.
    void setSpectrumView(SpectrumView view);
    SpectrumView getSpectrumView() const { return spectrumView; }
    SpectrumView shownSpectrumView() const;
    const SpectrumDisplay& getSpectrumDisplay() const { return spectrum; }
    juce::Button& getSpectrumViewButton() { return spectrumViewButton; }
    static juce::String spectrumViewLabel(SpectrumView view);

    // The menu a right-click on the display's background opens, and what choosing item `itemId` does.
    // Each group of items owns a range of ids, so another group is a few lines in both.
    juce::PopupMenu buildContextMenu() const;
    void handleContextMenuResult(int itemId);
    static constexpr int spectrumViewItemBase = 100; // + the view's number
    static constexpr int copyResonancesItem = 200;

    // The resonances the filter bank has cut since this display opened, one frame per publication it
    // took (as the renderer's --resonances table, from the bands the display was handed).
    const ResonanceTally& getResonancesSeen() const { return resonancesSeen; }
    // "Copy resonances": that table as tab-separated text, put on the clipboard through `copyText`
    // (the system clipboard when it is not set).
    void copyResonancesToClipboard();
    std::function<void(const juce::String&)> copyText;

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

  private:
    // The small text button at the top right of the display that opens the spectrum choices.
    class SpectrumViewButton : public juce::Button
    {
      public:
        SpectrumViewButton() : juce::Button("Spectrum view") {}
        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        static juce::Font labelFont(float displayWidth);
    };

    juce::Rectangle<float> displayArea() const;
    juce::RangedAudioParameter* guideParameter(int band, const char* field) const;
    float guideValue(int band, const char* field, float fallback) const;
    static void writeValue(juce::AudioProcessorParameter* parameter, float plainValue);

    void paintSpectrum(juce::Graphics&, juce::Rectangle<float> area) const;
    // The display's width cut into strips. Below its line the spectrum's fill is the same picture
    // whatever the line's height (a gradient fixed to the display), so a moving spectrum changes only
    // the pixels its line sweeps: in each strip, between the highest and lowest point of the line
    // before and after the move. Repainting just that keeps the spectrum cheap. Few strips: every
    // rectangle the repaint region holds makes each path fill of the frame clip against it, which
    // costs more than the pixels more strips would spare (measured: 1 strip 1.6 ms a frame at 850 px,
    // 8 strips 2.0 ms, 48 strips 4.1 ms; a repaint down to the bottom 1.9 ms).
    static constexpr int spectrumStripCount = 1;
    struct SpectrumStripSpan
    {
        float top = 0.0f, bottom = 0.0f; // the line's extent (centres); both the area's bottom where none is drawn
    };
    using SpectrumStripSpans = std::array<SpectrumStripSpan, spectrumStripCount>;
    SpectrumStripSpans spectrumStripSpans(juce::Rectangle<float> area) const;
    void tickSpectrum(bool newPublication);
    void tallyPublishedBands();
    void placeSpectrumViewButton();
    void showContextMenu(juce::Component* target, juce::Point<int> where);
    void paintReductionCurve(juce::Graphics&, juce::Rectangle<float> area) const;
    void paintGuideCurve(juce::Graphics&, juce::Rectangle<float> area, int band) const;
    void paintGuideNodes(juce::Graphics&, juce::Rectangle<float> area) const;
    static void strokeDisplayPath(juce::Graphics&, const juce::Path&, juce::Colour colour, float width, float glow);
    // The three strokes of a display line (glow, halo, line), outlined for a device pixel scale, and
    // their filling: together exactly what strokeDisplayPath draws.
    using DisplayStrokes = std::array<juce::Path, 3>;
    static DisplayStrokes displayStrokes(const juce::Path&, float width, float glow, float pixelScale);
    static void fillDisplayStrokes(juce::Graphics&, const DisplayStrokes&, juce::Colour colour);
    const DisplayStrokes& guideCurveStrokes(juce::Rectangle<float> area, int band, float pixelScale) const;
    void drawSelectedBandPopup(juce::Graphics&, juce::Rectangle<float> card) const;
    void updateKeySignalNote();
    void paintKeySignalNote(juce::Graphics&) const;

    // After a tick: asks for a repaint of only what the tick changed (see AnalyzerComponentRepaint.cpp).
    void repaintWhatChanged(juce::Rectangle<int> cardBefore);

    void selectBand(int band);
    void endDrag();
    void resetBand(int band);
    void attachInlineEditorToSelection();
    void updateInlineEditorBounds();

    AnalyzerSnapshotReader snapshots;
    juce::AudioProcessorValueTreeState& parameters;
    const AnalyzerDataBridge& meterBridge;
    const std::atomic<float>* sidechainSource; // null where the tree has no "sidechain"
    int keySilentTicks = 0;
    bool keySignalNoteShown = false;
    float reductionRangeDb = 18.0f;

    SpectrumDisplay spectrum;
    SpectrumView spectrumView = defaultSpectrumView;
    ResonanceTally resonancesSeen;
    bool tallyStarted = false;
    SpectrumViewButton spectrumViewButton;

    bool editingEnabled = true;
    int selectedBand = -1;
    bool dragArmed = false;
    int dragBand = -1;
    bool dragMoved = false;
    juce::Point<float> dragStartPosition;
    juce::AudioProcessorParameter* dragFrequencyParameter = nullptr;
    juce::AudioProcessorParameter* dragGainParameter = nullptr;

    juce::Rectangle<int> inlineEditorBounds;
    juce::Label bandLabel;
    juce::ComboBox shapeSelector;
    std::unique_ptr<juce::ComboBoxParameterAttachment> shapeAttachment; // after the box it binds
    ValueEntryField cardValueEntry;
    int cardValueEntryCell = -1;

    // The guide values in a fixed order (band by band: active, shape, freq, gain, q).
    static constexpr int guideValueCount = 5 * 6;
    using GuideValues = std::array<float, guideValueCount>;
    GuideValues currentGuideValues() const;
    void findGuideValueSources();
    std::array<const std::atomic<float>*, guideValueCount> guideValueSources{}; // null where the tree has none

    // What the last repaint request covered: a tick repaints only where the drawing differs from it.
    struct RequestedPicture
    {
        bool valid = false;
        GuideValues guides{};
        int selectedBand = -1;
        juce::Rectangle<float> area;
        float reductionRangeDb = 0.0f;
        std::array<float, analyzerPointCount> frequencyHz{};
        std::array<float, analyzerPointCount> smoothedReduction{};
        bool flat = true;
        SpectrumStripSpans spectrumSpans{}; // the spectrum line's extent per strip when last requested
    } requested;

    // Outlined guide curves, kept while the guide values, the selection and the size stay the same.
    struct GuideStrokeCache
    {
        bool valid = false;
        GuideValues guides{};
        int band = -2;
        juce::Rectangle<float> area;
        float pixelScale = 0.0f;
        DisplayStrokes strokes;
    };
    mutable std::array<GuideStrokeCache, 2> guideStrokeCache; // combined curve, selected band's curve

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalyzerComponent)
};
} // namespace orvane
