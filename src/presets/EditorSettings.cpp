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

int storedEditorWidth(const juce::File& settingsFile)
{
    int width = layout::defaultWidth;
    if (settingsFile.existsAsFile())
        if (const auto xml = readPresetXml(settingsFile))
            if (xml->getTagName().equalsIgnoreCase(editorSettingsTag))
                width = xml->getIntAttribute("width", layout::defaultWidth);
    return juce::jlimit(layout::minimumWidth, layout::maximumWidth, width);
}

bool storeEditorSize(const juce::File& settingsFile, int width, int height)
{
    if (settingsFile.getParentDirectory().createDirectory().failed())
        return false;
    juce::XmlElement settings(editorSettingsTag);
    settings.setAttribute("width", juce::jlimit(layout::minimumWidth, layout::maximumWidth, width));
    settings.setAttribute("height", juce::jlimit(layout::minimumHeight, layout::maximumHeight, height));
    return replaceXmlFile(settings, settingsFile);
}
} // namespace orvane
