#pragma once

#include <juce_core/juce_core.h>

// The editor's own settings file: the last window width and the analyzer's spectrum view, kept per
// user across instances, projects and hosts, outside the plug-in state. Message thread only.
namespace orvane
{
constexpr const char* editorSettingsFileName = "EditorSettings.xml";
constexpr const char* editorSettingsTag = "OrvaneEditorSettings";
constexpr const char* spectrumViewAttribute = "spectrum";

// What the analyzer draws behind its curves. Key shows the sidechain key's spectrum (with Sidechain
// on; otherwise the input's is shown).
enum class SpectrumView
{
    off,
    input,
    inputAndOutput,
    key
};
constexpr SpectrumView defaultSpectrumView = SpectrumView::input;

// The attribute's text for a view ("off", "input", "inputOutput", "key"), and back; text that names
// no view gives the default.
const char* spectrumViewText(SpectrumView view);
SpectrumView spectrumViewFromText(const juce::String& text);

// "Orvane" in the user's application-data folder (on macOS under ~/Library): the home of the
// user presets and the editor settings. Not created here.
juce::File defaultUserDataFolder();

// Where the user presets and the settings file live inside a user data folder.
juce::File userPresetFolderIn(const juce::File& userDataFolder);
juce::File editorSettingsFileIn(const juce::File& userDataFolder);

// The window width the file asks for, within the editor's width limits: its "width" attribute
// (text that is not a number reads as 0). The default width when the file is missing, does not
// parse, or its root is not the settings element (compared ignoring case). The height is never
// read; it always follows from the width.
int storedEditorWidth(const juce::File& settingsFile);

// The spectrum view the file asks for; the default when the file or its "spectrum" attribute is
// missing or unreadable (files written before the attribute existed open with the default).
SpectrumView storedSpectrumView(const juce::File& settingsFile);

// Stores a window size and the spectrum view, each side limited to the editor's limits, replacing any earlier file; the
// folder is created when missing. The new file takes the old one's place only once it is
// complete. False when nothing could be written (the earlier file, if any, then stays).
bool storeEditorSize(const juce::File& settingsFile, int width, int height,
                     SpectrumView spectrumView = defaultSpectrumView);
} // namespace orvane
