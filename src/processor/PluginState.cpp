#include "processor/PluginProcessor.h"

#include "presets/PresetFiles.h"

#include <cmath>

namespace
{
constexpr std::uint32_t stateMagic = 0x21324356;
constexpr int headerBytes = 8;
// Root attributes naming the preset; the same ones a user preset file carries.
constexpr const char* presetNameAttribute = "presetName";
constexpr const char* presetCategoryAttribute = "presetCategory";
} // namespace

void OrvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const auto xml = state.createXml();
    if (xml == nullptr)
        return;
    // A user preset load leaves its file's attributes on the tree; the recorded preset wins over
    // them, since a factory preset loaded later leaves none.
    if (const auto identity = getPresetIdentity(); identity.name.isNotEmpty())
    {
        xml->setAttribute(presetNameAttribute, identity.name);
        xml->setAttribute(presetCategoryAttribute, identity.category);
    }
    // Only the slots' own record is kept (a user preset file loaded earlier cannot add another).
    xml->deleteAllChildElementsWithTagName(orvane::ComparisonSlots::xmlTag);
    if (auto slots = comparisonSlots.createXml())
        xml->addChildElement(slots.release());
    copyXmlToBinary(*xml, destData);
}

void OrvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != stateMagic)
        return;

    const auto storedLength = static_cast<std::uint32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    const auto available = static_cast<std::uint32_t>(sizeInBytes - headerBytes);
    const auto textLength = static_cast<size_t>(std::min(storedLength, available));

    const auto xml = orvane::parseXmlBytes(bytes + headerBytes, textLength);
    if (xml == nullptr)
        return;
    if (!xml->getTagName().equalsIgnoreCase(parameters.state.getType().toString()))
        return;
    auto loaded = juce::ValueTree::fromXml(*xml);
    // The slots are not parameters: kept apart from the parameter tree.
    for (int i = loaded.getNumChildren(); --i >= 0;)
        if (loaded.getChild(i).hasType(orvane::ComparisonSlots::xmlTag))
            loaded.removeChild(i, nullptr);
    // A value that is not a finite number would reach the engine as NaN; such a child counts as missing.
    for (int i = loaded.getNumChildren(); --i >= 0;)
    {
        const auto child = loaded.getChild(i);
        if (!child.hasProperty("value"))
            continue;
        const auto text = child.getProperty("value").toString().trim();
        if (text.isEmpty() || !(text.containsOnly("0123456789.-+eE")) || !orvane::hasReadableExponent(text) ||
            !std::isfinite(static_cast<double>(child.getProperty("value"))))
            loaded.removeChild(i, nullptr);
    }
    // A state saved before a parameter existed has no child for it: that parameter keeps its value
    // (the tree would otherwise reset it to its default while attaching a fresh child).
    for (const char* id : orvane::parameterIdsInOrder())
    {
        if (loaded.getChildWithProperty("id", juce::String(id)).isValid())
            continue;
        juce::ValueTree child("PARAM");
        child.setProperty("id", juce::String(id), nullptr);
        child.setProperty("value", parameters.getRawParameterValue(id)->load(), nullptr);
        loaded.appendChild(child, nullptr);
    }
    parameters.replaceState(loaded);
    undoHistory.forgetAllSteps();
    // A state without a preset name (saved before it was kept) records none; one without slots
    // (saved before they existed) has A active and B unfilled.
    comparisonSlots.restoreFromXml(
        xml->getChildByName(orvane::ComparisonSlots::xmlTag),
        {xml->getStringAttribute(presetCategoryAttribute).trim(), xml->getStringAttribute(presetNameAttribute).trim()});
    ++restoredStateCount;
}
