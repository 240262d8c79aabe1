/*
 * Locates the user data folder's contents and reads and writes the small XML file that remembers
 * the editor's width and spectrum view. Both readers go through readSettings and fall back to
 * defaults when it gives null, so callers need no error path. Sizes are limited on writing and the
 * width again on reading, since the file can be edited by hand in between.
 */
#include "presets/EditorSettings.h"

#include "editor/EditorLayout.h"
#include "presets/PresetFiles.h"

namespace orvane
{
juce::File defaultUserDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Orvane");
}

juce::File userPresetFolderIn(const juce::File& userDataFolder)
{
    return userDataFolder.getChildFile("Presets").getChildFile("User");
}

juce::File editorSettingsFileIn(const juce::File& userDataFolder)
{
    return userDataFolder.getChildFile(editorSettingsFileName);
}

namespace
{
struct SpectrumViewName
{
    SpectrumView view;
    const char* text;
};
// One table serves both directions. These texts end up in users' files, so changing one makes
// files that hold the old text open with the default view.
constexpr SpectrumViewName spectrumViewNames[] = {{SpectrumView::off, "off"},
                                                  {SpectrumView::input, "input"},
                                                  {SpectrumView::inputAndOutput, "inputOutput"},
                                                  {SpectrumView::key, "key"}};

// The settings element of a readable file, or null.
std::unique_ptr<juce::XmlElement> readSettings(const juce::File& settingsFile)
{
    if (!settingsFile.existsAsFile())
        return nullptr;
    auto xml = readPresetXml(settingsFile);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(editorSettingsTag))
        return nullptr;
    return xml;
}
} // namespace

const char* spectrumViewText(SpectrumView view)
{
    for (const auto& name : spectrumViewNames)
        if (name.view == view)
            return name.text;
    // A view outside the table is looked up again as the default one. The default must therefore
    // stay in the table, or this call would never end.
    return spectrumViewText(defaultSpectrumView);
}

SpectrumView spectrumViewFromText(const juce::String& text)
{
    // The match is case-sensitive, unlike the root tag's: "Input" gives the default view.
    for (const auto& name : spectrumViewNames)
        if (text == name.text)
            return name.view;
    return defaultSpectrumView;
}

int storedEditorWidth(const juce::File& settingsFile)
{
    int width = layout::defaultWidth;
    if (const auto xml = readSettings(settingsFile))
        width = xml->getIntAttribute("width", layout::defaultWidth);
    // A width that reads as 0 becomes the minimum width, not the default.
    return juce::jlimit(layout::minimumWidth, layout::maximumWidth, width);
}

SpectrumView storedSpectrumView(const juce::File& settingsFile)
{
    if (const auto xml = readSettings(settingsFile))
        return spectrumViewFromText(xml->getStringAttribute(spectrumViewAttribute));
    return defaultSpectrumView;
}

bool storeEditorSize(const juce::File& settingsFile, int width, int height, SpectrumView spectrumView)
{
    // A folder that already exists counts as success, so this fails only when the folder can't be
    // made.
    if (settingsFile.getParentDirectory().createDirectory().failed())
        return false;
    juce::XmlElement settings(editorSettingsTag);
    settings.setAttribute("width", juce::jlimit(layout::minimumWidth, layout::maximumWidth, width));
    settings.setAttribute("height", juce::jlimit(layout::minimumHeight, layout::maximumHeight, height));
    settings.setAttribute(spectrumViewAttribute, spectrumViewText(spectrumView));
    return replaceXmlFile(settings, settingsFile);
}
} // namespace orvane
