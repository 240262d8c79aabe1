// The questions the preset library asks before it acts: replace or keep a preset of a taken name,
// delete a preset or a category, and the rename dialogs' line of text. All are asked in the
// editor's own dialog, over the save panel's place.

#include "editor/PluginEditor.h"

// Puts a question between a request to save, delete or rename and the act itself. Each save or
// delete method first looks up what it would touch, returning early or saving at once if there is
// nothing to ask, then hands a question and an answer lambda to askPresetQuestion. The work
// happens later, inside that lambda, so it captures its own copies of names and entries plus a
// SafePointer to the editor. In the questions built here result 0 is CANCEL, and higher numbers
// follow the order of the other choices.
void OrvaneAudioProcessorEditor::savePresetFromPanel(const juce::String& name, const juce::String& category)
{
    const auto existing = presetLibrary.findUserPreset(name, category);
    // A blank name skips the question too, so writePresetFromPanel deals with it.
    // NameTaken::replace is passed on only after the user has picked REPLACE.
    if (!existing.has_value() || name.trim().isEmpty())
    {
        writePresetFromPanel(name, category, orvane::PresetLibrary::NameTaken::keepBoth);
        return;
    }
    using Choice = PresetDialogComponent::Choice;
    askPresetQuestion({"Preset Exists",
                       existing->category + " already holds a preset named \"" + existing->name +
                           "\". Replace it with these settings, or keep both?",
                       {},
                       {},
                       0,
                       {Choice{"CANCEL", 0}, Choice{"REPLACE", 1}, Choice{"KEEP BOTH", 2}}},
                      [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this), name,
                       category](int result, const juce::String&)
                      {
                          // The SafePointer turns null if the editor is deleted while the question
                          // is open. On CANCEL the save panel is left as it was.
                          if (safeEditor == nullptr || result == 0)
                              return;
                          safeEditor->writePresetFromPanel(name, category,
                                                           result == 1 ? orvane::PresetLibrary::NameTaken::replace
                                                                       : orvane::PresetLibrary::NameTaken::keepBoth);
                      });
}

// An empty name or a failed write keeps the panel open with what the user typed; a failed write
// also says why.
void OrvaneAudioProcessorEditor::writePresetFromPanel(const juce::String& name, const juce::String& category,
                                                      orvane::PresetLibrary::NameTaken whenNameTaken)
{
    // The failure text is fetched straight after the save, before another library call could come
    // between.
    if (presetLibrary.saveUserPreset(name, category, whenNameTaken))
        presetSavePanel.setVisible(false);
    else
        presetSavePanel.showFailure(presetLibrary.getLastFailure());
}

// The index is resolved to an entry before asking, and the lambda keeps a copy of that entry. If
// the list changes while the dialog is open, the same index could mean another preset, but the one
// named in the question is still the one passed on for deletion.
void OrvaneAudioProcessorEditor::confirmDeletePreset(int index)
{
    const auto entry = presetLibrary.userPresetAt(index);
    if (!entry.has_value())
        return;
    using Choice = PresetDialogComponent::Choice;
    askPresetQuestion(
        {"Delete Preset",
         "Delete \"" + entry->name + "\" from " + entry->category + "? Its file is removed; this cannot be undone.",
         {},
         {},
         0,
         {Choice{"CANCEL", 0}, Choice{"DELETE", 1}}},
        [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this),
         chosen = *entry](int result, const juce::String&)
        {
            if (safeEditor != nullptr && result == 1)
                safeEditor->presetLibrary.deleteUserPreset(chosen);
        });
}

void OrvaneAudioProcessorEditor::confirmDeleteCategory(const juce::String& category)
{
    // The trimmed name serves the check, the count, the message and the deletion alike, so " Pads
    // " is handled as "Pads" throughout.
    const auto doomed = category.trim();
    if (!orvane::PresetLibrary::isUserCategoryName(doomed))
        return;
    // Refreshed before counting, so the number in the question doesn't come from an older listing.
    presetLibrary.refreshPresetEntries();
    // Factory entries in a category of the same name are left out of the count. A count of 1 reads
    // "1 preset"; 0 reads "0 presets".
    const auto count = std::count_if(presetLibrary.getEntries().begin(), presetLibrary.getEntries().end(),
                                     [&doomed](const orvane::PresetEntry& entry)
                                     { return !entry.isFactory && entry.category == doomed; });
    using Choice = PresetDialogComponent::Choice;
    askPresetQuestion({"Delete Category",
                       "Delete the category \"" + doomed + "\" and its " + juce::String((int) count) +
                           (count == 1 ? " preset" : " presets") + "? Their files are removed; this cannot be undone.",
                       {},
                       {},
                       0,
                       {Choice{"CANCEL", 0}, Choice{"DELETE", 1}}},
                      [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this),
                       doomed](int result, const juce::String&)
                      {
                          if (safeEditor != nullptr && result == 1)
                              safeEditor->presetLibrary.deleteUserCategory(doomed);
                      });
}

void OrvaneAudioProcessorEditor::askPresetQuestion(PresetDialogComponent::Question question,
                                                   PresetDialogComponent::Answer answer)
{
    presetDialog.ask(std::move(question), std::move(answer));
    // Raises the dialog above its sibling components; false means this call doesn't ask for
    // keyboard focus.
    presetDialog.toFront(false);
}

void OrvaneAudioProcessorEditor::askForText(const TextPrompt& prompt, TextPromptCallback callback)
{
    // When showTextPrompt is set it takes the prompt in place of the dialog. The callback is moved
    // into it, so the method has to return here.
    if (showTextPrompt)
    {
        showTextPrompt(prompt, std::move(callback));
        return;
    }

    using Choice = PresetDialogComponent::Choice;
    // The callback also runs with result 0 on CANCEL, so it must check the result before using the
    // text. It gets no editor guard from here and must bring its own if it touches the editor.
    askPresetQuestion({prompt.title,
                       prompt.message,
                       prompt.fieldLabel,
                       prompt.initialText,
                       prompt.maximumLength,
                       {Choice{"CANCEL", 0}, Choice{"RENAME", 1}}},
                      [callback = std::move(callback)](int result, const juce::String& text)
                      { callback(result, text); });
}
