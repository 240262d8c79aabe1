// The preset bar: previous, next, name and save, with the browser and save panel they open.

#include "editor/PluginEditor.h"

void OrvaneAudioProcessorEditor::configurePresetControls()
{
    presetLibrary.onChanged = [this] { presetNameButton.setPresetName(presetLibrary.getCurrentName()); };
    presetPreviousButton.onClick = [this] { presetLibrary.loadPreviousPreset(); };
    presetNextButton.onClick = [this] { presetLibrary.loadNextPreset(); };
    // The name button opens the preset browser and the save button the save panel; both connect
    // here together with the browser's and the panel's own actions.
}

void OrvaneAudioProcessorEditor::refreshPresetEntries()
{
    presetLibrary.refreshPresetEntries();
}
