// The save panel: a name, a user category (or a new one) and SAVE / CANCEL, laid out in a
// 995 x 425 design space. Factory categories are never offered; the library turns one typed in as
// a new category into "User".

#include "editor/CustomLookAndFeel.h"
#include "presets/PresetPanelFrame.h"
#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"

using SavePanel = OrvaneAudioProcessorEditor::PresetSaveComponent;

namespace
{
// Every coordinate in paint and resized is in these units, so a field and the label above it must
// be moved together in both.
constexpr float designWidth = 995.0f;
constexpr float designHeight = 425.0f;
} // namespace

SavePanel::PresetSaveComponent()
{
    setWantsKeyboardFocus(true);

    orvane::stylePresetPanelField(nameEditor, "Preset name", maximumNameLength);
    orvane::stylePresetPanelField(newCategoryEditor, "New category", maximumCategoryLength);
    nameEditor.onReturnKey = [this] { triggerSave(); };
    newCategoryEditor.onReturnKey = [this] { triggerSave(); };

    categoryBox.setWantsKeyboardFocus(false);
    categoryBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xB8FBF8F4));
    categoryBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0x1F2F2F30));
    categoryBox.setColour(juce::ComboBox::textColourId, juce::Colour(0xFF2F2F30));
    categoryBox.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xB82F2F30));
    categoryBox.onChange = [this] { updateNewCategoryVisibility(); };

    orvane::stylePresetPanelButton(saveButton);
    orvane::stylePresetPanelButton(cancelButton);
    saveButton.onClick = [this] { triggerSave(); };
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
    };

    nameEditor.setComponentID("presetName");
    categoryBox.setComponentID("presetCategory");
    newCategoryEditor.setComponentID("newCategory");
    saveButton.setComponentID("save");
    cancelButton.setComponentID("cancel");

    addAndMakeVisible(nameEditor);
    addAndMakeVisible(categoryBox);
    // Added without being shown; updateNewCategoryVisibility reveals it once the "new category"
    // item is chosen.
    addChildComponent(newCategoryEditor);
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(saveButton);
}

// Rebuilds the category box from scratch. Names are trimmed, and blanks, factory names and repeats
// dropped, in the order given: "Bass", " Bass " and "" leave one "Bass".
void SavePanel::setCategories(const std::vector<juce::String>& categories, const juce::String& defaultCategory)
{
    showFailure({});
    userCategories.clear();
    for (const auto& category : categories)
    {
        const auto name = category.trim();
        if (name.isNotEmpty() && !orvane::isFactoryCategoryName(name) &&
            std::find(userCategories.begin(), userCategories.end(), name) == userCategories.end())
            userCategories.push_back(name);
    }
    // Keeps at least one real category in the box, so the fallback to id 1 below never lands on
    // the "new category" item.
    if (userCategories.empty())
        userCategories.push_back("User");

    categoryBox.clear(juce::dontSendNotification);
    int selectedId = 0;
    for (size_t i = 0; i < userCategories.size(); ++i)
    {
        // A ComboBox reserves id 0 for "nothing selected", so ids start at 1. With two categories
        // they are 1 and 2, and the "new category" item gets 3.
        const int id = (int) i + 1;
        categoryBox.addItem(userCategories[i], id);
        if (selectedId == 0 && userCategories[i] == defaultCategory)
            selectedId = id;
    }
    categoryBox.addSeparator();
    categoryBox.addItem(newCategoryItem, (int) userCategories.size() + 1);
    // A default that is not in the list, such as a factory category, leaves selectedId at 0 and
    // selects the first item.
    categoryBox.setSelectedId(selectedId == 0 ? 1 : selectedId, juce::dontSendNotification);
    // The selection above was made without a notification, so onChange does not run and the extra
    // field has to be brought in line here.
    updateNewCategoryVisibility();
}

void SavePanel::setPresetName(const juce::String& name)
{
    // This selects nothing itself; set the name before the panel is shown, so that
    // visibilityChanged can select it.
    nameEditor.setText(name, false);
}

void SavePanel::updateNewCategoryVisibility()
{
    const bool wanted = categoryBox.getText() == newCategoryItem;
    // Must be read before setVisible below, or the field would already count as visible and never
    // take the focus.
    const bool appearing = wanted && !newCategoryEditor.isVisible();
    newCategoryEditor.setVisible(wanted);
    if (appearing && isShowing())
        newCategoryEditor.grabKeyboardFocus();
    resized();
    // The "New Category" label is painted by the panel, not by the field, so it changes only with
    // a repaint.
    repaint();
}

juce::String SavePanel::selectedCategory() const
{
    const auto boxText = categoryBox.getText();
    const auto category = (boxText != newCategoryItem ? boxText : newCategoryEditor.getText()).trim();
    // A new category left blank is saved as "User", so onSave never receives an empty one.
    return category.isEmpty() ? juce::String("User") : category;
}

void SavePanel::showFailure(const juce::String& reason)
{
    // Each line break character becomes one space, since paint has a single line for the reason.
    // An empty reason removes the line.
    failure = reason.replaceCharacters("\r\n", "  ").trim();
    repaint();
}

// Both Return keys and the SAVE button end here. The name may be empty: refusing it is left to the
// receiver of onSave.
void SavePanel::triggerSave()
{
    if (onSave)
        onSave(nameEditor.getText().trim(), selectedCategory());
}

void SavePanel::visibilityChanged()
{
    if (!isVisible())
        return;
    // Focus can only go to a component on screen; the text is selected either way so typing
    // replaces the suggested name.
    if (isShowing())
        nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void SavePanel::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState savedState(g);
    const float s = orvane::beginPresetPanel(g, *this, designWidth, designHeight);
    // Here a is the smallest size on screen and b the size in design units. For the title at scale
    // 0.5, 17.5 / 0.5 = 35 beats 22 and appears as 17.5; at scale 1 the 22 wins.
    const auto font = [s](float a, float b) { return orvane::interRegularFont(juce::jmax(a / s, b)); };

    g.setColour(juce::Colour(0xFF2F2F30));
    g.setFont(font(17.5f, 22.0f));
    g.drawText("SAVE PRESET", juce::Rectangle<float>(42.0f, 42.0f, 911.0f, 34.0f), juce::Justification::centredLeft,
               false);

    g.setColour(juce::Colour(0x852F2F30));
    g.setFont(font(11.0f, 13.0f));
    const auto label = [&g](const char* text, float x, float w)
    { g.drawText(text, juce::Rectangle<float>(x, 112.0f, w, 22.0f), juce::Justification::centredLeft, false); };
    label("Name", 44.0f, 420.0f);
    label("Category", 504.0f, 210.0f);
    if (newCategoryEditor.isVisible())
        label("New Category", 738.0f, 214.0f);

    // Why the last save failed, in one line under the fields.
    if (failure.isNotEmpty())
    {
        g.setColour(juce::Colour(0xFFB3261E));
        g.setFont(font(11.0f, 13.0f));
        g.drawText(failure, juce::Rectangle<float>(44.0f, 214.0f, 911.0f, 30.0f), juce::Justification::centredLeft,
                   true);
    }
}

// Child bounds are in the panel's real coordinates, untouched by the transform in paint, so the
// scale is applied by hand. At 1990 x 850 the name field lands at 88, 288 with size 840 x 108.
void SavePanel::resized()
{
    const float sx = (float) getWidth() / designWidth;
    const float sy = (float) getHeight() / designHeight;
    const auto place = [sx, sy](juce::Component& child, float x, float y, float w, float h)
    {
        using orvane::layout::roundHalfEven;
        child.setBounds(roundHalfEven(x * sx), roundHalfEven(y * sy), roundHalfEven(w * sx), roundHalfEven(h * sy));
    };
    place(nameEditor, 44.0f, 144.0f, 420.0f, 54.0f);
    place(categoryBox, 504.0f, 144.0f, 210.0f, 54.0f);
    place(newCategoryEditor, 738.0f, 144.0f, 214.0f, 54.0f);
    place(cancelButton, 731.0f, 331.0f, 104.0f, 42.0f);
    place(saveButton, 855.0f, 331.0f, 108.0f, 42.0f);

    // The text shrinks with the smaller scale but stops at 14: scale 0.5 would give 9.
    const auto fieldFont = orvane::interRegularFont(juce::jmax(18.0f * juce::jmin(sx, sy), 14.0f));
    for (auto* field : {&nameEditor, &newCategoryEditor})
    {
        field->setFont(fieldFont);
        // setFont affects only text inserted later; what is already in the field needs this call
        // to follow a resize.
        field->applyFontToAllText(fieldFont);
    }
}
