#pragma once

#include "processor/ParameterUndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvane
{
// One row of the preset list: a factory row or a user preset file.
struct PresetEntry
{
    juce::String category;
    juce::String name;
    juce::File file;       // empty for factory presets
    int factoryIndex = -1; // row of the factory table; -1 for user presets
    bool isFactory = false;
};

// The preset list (factory rows, then the user folder) and every operation on it: loading into
// the parameters, saving, deleting, renaming, stepping. It needs no window; the editor holds one
// and mirrors it in the browser and the preset name button through onChanged.
//
// Message thread only; all file work is synchronous. Operations that write or delete return
// false when they did not (fully) happen; a failed write leaves every file as it was, no
// existing preset file is ever replaced, and names typed by the user cannot leave the folder.
class PresetLibrary
{
  public:
    // userFolder: where user presets live; empty means defaultUserPresetDirectory().
    explicit PresetLibrary(juce::AudioProcessorValueTreeState& parameters, const juce::File& userFolder = {});

    juce::File getUserPresetDirectory() const { return userFolder; }

    // Where a preset load is kept as one undoable step; none when null.
    void setUndoHistory(ParameterUndoHistory* history) { undoHistory = history; }

    const std::vector<PresetEntry>& getEntries() const { return entries; }
    const juce::String& getCurrentCategory() const { return currentCategory; }
    const juce::String& getCurrentName() const { return currentName; }
    int getSelectedIndex() const { return selectedIndex; }

    // Called after every list rebuild and every load, so views can show the list and the current
    // category and name. It must only read the library, not call back into its operations.
    std::function<void()> onChanged;

    // Rebuilds the list: the factory rows in table order, then the user files sorted by file
    // name (a file that declares a document type or entities is left out; one that is merely
    // damaged is listed); selects the first entry matching the current category and name (else
    // index 0).
    void refreshPresetEntries();

    // Applies an entry to the parameters and makes it current. A factory row resets every
    // parameter to its default, then sets the row's values, each change in its own gesture; a
    // user file replaces the parameter state. False when a user file is missing, does not parse
    // or is not a plug-in state: the parameters stay, but the entry still becomes current so
    // that stepping moves past it.
    bool loadPreset(const PresetEntry& entry);

    // Why the last save or rename did not happen, in one line for the user ("Could not save the
    // preset: Permission denied"); empty after one that did, or when it was only refused for a
    // blank or factory name.
    const juce::String& getLastFailure() const { return lastFailure; }

    // What a save does when its category already holds a preset of its name.
    enum class NameTaken
    {
        keepBoth, // the new preset gets the first free numbered name ("Once Only 2")
        replace,  // the new preset takes the old one's file; the old stays until the new is complete
    };

    // Saves the current parameters as a user preset. A blank, empty or factory category becomes
    // "User"; a blank name saves nothing. No file is ever overwritten but by a replace, which writes
    // the whole new file beside the old one first. On success the saved preset becomes current (its
    // name is the numbered one after keepBoth) and the list is rebuilt.
    bool saveUserPreset(const juce::String& name, const juce::String& category,
                        NameTaken whenNameTaken = NameTaken::keepBoth);

    // The user preset a save of this name and category would meet (both trimmed, the category as
    // the save stores it), after a rebuild; none when the name is free.
    std::optional<PresetEntry> findUserPreset(const juce::String& name, const juce::String& category);

    // Deletes one user preset file; factory rows and indices outside the list are refused. The
    // parameters stay: when the deleted preset was the current one its name stays current, but
    // shown as modified, since nothing is left to compare with.
    bool deleteUserPresetAtIndex(int index);
    bool deleteUserPreset(const PresetEntry& entry);

    // Deletes every user file whose category is this one (never a factory category); the current
    // preset is handled as by deleteUserPreset.
    bool deleteUserCategory(const juce::String& category);

    // The user entry at index after a rebuild, when its file still exists (what a rename dialog
    // needs to hold while it is open).
    std::optional<PresetEntry> userPresetAt(int index);

    // Gives a user preset a new name: the file is rewritten under a new file name in its category
    // and the old file removed. The same name again moves it to the next numbered file.
    bool renameUserPreset(const PresetEntry& entry, const juce::String& newName);
    bool renameUserPresetAtIndex(int index, const juce::String& newName);

    // Whether a category can be renamed or deleted by the user: not blank, not a factory name.
    static bool isUserCategoryName(const juce::String& category);

    // Moves every file of oldCategory to newCategory, merging with presets already there (file
    // names are renumbered where they collide). All or nothing: if one file cannot be written, the
    // ones already written are removed again and the old ones kept. On success the current preset,
    // when it was in oldCategory, is then in newCategory.
    bool renameUserCategory(const juce::String& oldCategory, const juce::String& newCategory);

    // Whether the parameters differ from the current preset's values: always when there is
    // nothing to compare with (a preset that could not be read, or was deleted). The monitoring
    // switches (bypass, delta, sidechain monitor) change what is heard, not the preset, and are
    // not compared. Message thread; cheap enough for a display timer.
    bool isModified() const;

    // Makes a preset current without applying it, as a reopened project names it; the marker then
    // compares with that preset's stored values (none when it is not in the list or not readable).
    void adoptPreset(const juce::String& category, const juce::String& name);

    // The previous / next buttons: step through the whole list with wrap-around and load.
    bool loadPreviousPreset();
    bool loadNextPreset();

    // A row chosen in the browser: index limited to the list, selected and loaded.
    bool choosePresetAtIndex(int index);

  private:
    // Parameter values as the parameters hold them (own units, snapped to steps), in the
    // processor's parameter order.
    using HeldValues = std::vector<float>;

    bool step(int direction);
    void loadFactoryRow(int factoryIndex);
    bool loadUserFile(const juce::File& file);
    void setCurrent(const juce::String& category, const juce::String& name, const juce::File& file = {});
    bool isCurrent(const PresetEntry& entry) const;
    void notifyChanged();
    juce::String distinctUserPresetName(const juce::String& name, const juce::String& category) const;

    void prepareMarker();
    HeldValues currentHeldValues() const;
    std::optional<HeldValues> storedValuesOf(const PresetEntry& entry) const;
    std::optional<juce::ValueTree> presetStateFrom(const juce::File& file) const;

    juce::AudioProcessorValueTreeState& parameters;
    juce::File userFolder;
    ParameterUndoHistory* undoHistory = nullptr;
    std::vector<PresetEntry> entries;
    juce::String currentCategory{"Utility"};
    juce::String currentName{"Default"};
    juce::File currentFile;                        // of a current user preset, to tell same-named rows apart
    std::optional<HeldValues> currentPresetValues; // what the modified marker compares with
    std::vector<bool> comparedParameters;          // false for the monitoring switches
    int selectedIndex = 0;
    juce::String lastFailure;

    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
} // namespace orvane
