// The preset bar: previous, next, name and save, with the browser and save panel they open and the
// rename dialogs the browser's menus lead to. The preset logic itself is the library's.

#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

void OrvaneAudioProcessorEditor::configurePresetControls()
{
    presetLibrary.onChanged = [this]
    {
        const auto& category = presetLibrary.getCurrentCategory();
        const auto& name = presetLibrary.getCurrentName();
        orvaneProcessor.setPresetIdentity({category, name});
        presetNameButton.setPresetName(name);
        presetNameButton.setModified(presetLibrary.isModified());
        // An open browser stays in the category the user is looking at; it opens at the current one.
        presetBrowser.setEntries(presetLibrary.getEntries(),
                                 presetBrowser.isVisible() ? presetBrowser.getShownCategory() : category, name);
    };
    presetPreviousButton.onClick = [this] { presetLibrary.loadPreviousPreset(); };
    presetNextButton.onClick = [this] { presetLibrary.loadNextPreset(); };
    presetNameButton.onClick = [this] { togglePresetBrowser(); };
    presetSaveButton.onClick = [this] { openPresetSavePanel(); };

    presetBrowser.onPresetChosen = [this](int index)
    {
        presetLibrary.choosePresetAtIndex(index);
        presetBrowser.setVisible(false);
    };
    presetBrowser.onClose = [this] { presetBrowser.setVisible(false); };
    presetBrowser.onRenamePreset = [this](int index) { renameUserPresetAtIndex(index); };
    presetBrowser.onDeletePreset = [this](int index) { confirmDeletePreset(index); };
    presetBrowser.onRenameCategory = [this](const juce::String& category) { renameUserCategory(category); };
    presetBrowser.onDeleteCategory = [this](const juce::String& category) { confirmDeleteCategory(category); };

    presetSavePanel.onSave = [this](const juce::String& name, const juce::String& category)
    { savePresetFromPanel(name, category); };
    presetSavePanel.onCancel = [this] { presetSavePanel.setVisible(false); };
}

void OrvaneAudioProcessorEditor::adoptPresetFromProcessor()
{
    restoredStatesSeen = orvaneProcessor.getRestoredStateCount();
    const auto identity = orvaneProcessor.getPresetIdentity();
    // A state saved before the preset was kept with it names none: its settings are compared
    // with "Default", which is what the bar used to show for it.
    if (identity.name.isEmpty())
        presetLibrary.adoptPreset("Utility", "Default");
    else
        presetLibrary.adoptPreset(identity.category, identity.name);
}

// Called from the editor's timer: the comparison runs on the message thread only, and the button
// repaints only when the marker comes or goes.
void OrvaneAudioProcessorEditor::updatePresetBar()
{
    if (orvaneProcessor.getRestoredStateCount() != restoredStatesSeen)
        adoptPresetFromProcessor(); // the host restored a state while the window was open
    updateComparisonSlots();
    presetNameButton.setModified(presetLibrary.isModified());
}

void OrvaneAudioProcessorEditor::refreshPresetEntries()
{
    presetLibrary.refreshPresetEntries();
}

void OrvaneAudioProcessorEditor::togglePresetBrowser()
{
    presetDialog.dismiss();
    if (presetBrowser.isVisible())
    {
        presetBrowser.setVisible(false);
        return;
    }
    presetSavePanel.setVisible(false);
    refreshPresetEntries();
    presetBrowser.setVisible(true);
    presetBrowser.toFront(false);
}

void OrvaneAudioProcessorEditor::openPresetSavePanel()
{
    presetDialog.dismiss();
    presetBrowser.setVisible(false);
    refreshPresetEntries();

    std::vector<juce::String> categories;
    for (const auto& entry : presetLibrary.getEntries())
        if (!entry.isFactory && !orvane::isFactoryCategoryName(entry.category) &&
            std::find(categories.begin(), categories.end(), entry.category) == categories.end())
            categories.push_back(entry.category);

    const auto& current = presetLibrary.getCurrentCategory();
    presetSavePanel.setCategories(categories, orvane::isFactoryCategoryName(current) ? juce::String("User") : current);
    const auto& name = presetLibrary.getCurrentName();
    presetSavePanel.setPresetName(name == "Default" ? juce::String("My Preset") : name);

    presetSavePanel.setVisible(true);
    presetSavePanel.toFront(false);
}

void OrvaneAudioProcessorEditor::renameUserPresetAtIndex(int index)
{
    const auto entry = presetLibrary.userPresetAt(index);
    if (!entry.has_value())
        return;
    askToRenamePreset(*entry, entry->name, "Enter a new preset name.");
}

// A rename that fails asks again with the typed text and, as its message, the reason.
void OrvaneAudioProcessorEditor::askToRenamePreset(const orvane::PresetEntry& entry, const juce::String& text,
                                                   const juce::String& message)
{
    // The dialog may outlive this editor; its answer then changes nothing.
    askForText({"Rename Preset", message, "name", "Name", text, PresetSaveComponent::maximumNameLength},
               [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this),
                chosen = entry](int result, const juce::String& typed)
               {
                   if (safeEditor == nullptr || result != 1)
                       return;
                   auto& library = safeEditor->presetLibrary;
                   if (!library.renameUserPreset(chosen, typed) && library.getLastFailure().isNotEmpty())
                       safeEditor->askToRenamePreset(chosen, typed, library.getLastFailure());
               });
}

void OrvaneAudioProcessorEditor::renameUserCategory(const juce::String& category)
{
    const auto oldCategory = category.trim();
    if (!orvane::PresetLibrary::isUserCategoryName(oldCategory))
        return;
    askToRenameCategory(oldCategory, oldCategory, "Enter a new category name.");
}

void OrvaneAudioProcessorEditor::askToRenameCategory(const juce::String& oldCategory, const juce::String& text,
                                                     const juce::String& message)
{
    askForText({"Rename Category", message, "category", "Category", text, PresetSaveComponent::maximumCategoryLength},
               [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this),
                oldCategory](int result, const juce::String& typed)
               {
                   if (safeEditor == nullptr || result != 1)
                       return;
                   auto& library = safeEditor->presetLibrary;
                   if (library.renameUserCategory(oldCategory, typed))
                       safeEditor->presetBrowser.showCategory(typed.trim()); // under its new name
                   else if (library.getLastFailure().isNotEmpty())
                       safeEditor->askToRenameCategory(oldCategory, typed, library.getLastFailure());
               });
}
