// The preset bar: previous, next, name and save, with the browser and save panel they open and the
// rename dialogs the browser's menus lead to. The preset logic itself is the library's.

#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"

void OrvaneAudioProcessorEditor::configurePresetControls()
{
    presetLibrary.onChanged = [this]
    {
        presetNameButton.setPresetName(presetLibrary.getCurrentName());
        presetBrowser.setEntries(presetLibrary.getEntries(), presetLibrary.getCurrentCategory(),
                                 presetLibrary.getCurrentName());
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
    presetBrowser.onDeletePreset = [this](int index) { presetLibrary.deleteUserPresetAtIndex(index); };
    presetBrowser.onRenameCategory = [this](const juce::String& category) { renameUserCategory(category); };
    presetBrowser.onDeleteCategory = [this](const juce::String& category)
    { presetLibrary.deleteUserCategory(category); };

    // An empty name or a failed write keeps the panel open with what the user typed; a failed
    // write also says why.
    presetSavePanel.onSave = [this](const juce::String& name, const juce::String& category)
    {
        if (presetLibrary.saveUserPreset(name, category))
            presetSavePanel.setVisible(false);
        else
            presetSavePanel.showFailure(presetLibrary.getLastFailure());
    };
    presetSavePanel.onCancel = [this] { presetSavePanel.setVisible(false); };
}

void OrvaneAudioProcessorEditor::refreshPresetEntries()
{
    presetLibrary.refreshPresetEntries();
}

void OrvaneAudioProcessorEditor::togglePresetBrowser()
{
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
    askForText({"Rename Preset", message, "name", "Name", text},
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
    askForText({"Rename Category", message, "category", "Category", text},
               [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this),
                oldCategory](int result, const juce::String& typed)
               {
                   if (safeEditor == nullptr || result != 1)
                       return;
                   auto& library = safeEditor->presetLibrary;
                   if (!library.renameUserCategory(oldCategory, typed) && library.getLastFailure().isNotEmpty())
                       safeEditor->askToRenameCategory(oldCategory, typed, library.getLastFailure());
               });
}

void OrvaneAudioProcessorEditor::askForText(const TextPrompt& prompt, TextPromptCallback callback)
{
    if (showTextPrompt)
    {
        showTextPrompt(prompt, std::move(callback));
        return;
    }

    // Modal loops are not available inside a host, so the dialog answers through its callback and
    // deletes itself after it.
    auto* dialog = new juce::AlertWindow(prompt.title, prompt.message, juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor(prompt.fieldName, prompt.initialText, prompt.fieldLabel);
    dialog->addButton("Cancel", 0);
    dialog->addButton("Rename", 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [dialog, fieldName = prompt.fieldName, callback = std::move(callback)](int result)
                                { callback(result, dialog->getTextEditorContents(fieldName)); }),
                            true);
}
