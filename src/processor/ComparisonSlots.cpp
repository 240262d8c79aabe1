/*
 * Keeps the inactive slot's settings beside the live parameters, which are the active slot, and
 * swaps or copies between them as undoable steps. activate and copySlot take a snapshot with
 * capture, build the wanted result from it and hand both to the undo history, which runs apply at
 * once and again on undo or redo. createXml and restoreFromXml move the kept slot to and from the
 * saved state without making a step. The lock covers the slot fields, while parameter values are
 * read and set outside it.
 */
#include "processor/ComparisonSlots.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr const char* activeAttribute = "active";
constexpr const char* slotTag = "Slot";
constexpr const char* slotNameAttribute = "name";
// The same attributes the state's root and user preset files use for the preset.
constexpr const char* presetNameAttribute = "presetName";
constexpr const char* presetCategoryAttribute = "presetCategory";

juce::String idOf(const juce::AudioProcessorParameter& parameter)
{
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(&parameter);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

// Kept in the state as the parameter's own units, like the state's PARAM children.
float plainValue(const juce::AudioProcessorParameter& parameter, float normalised)
{
    // With a linear 0 to 100 range, a normalised 0.35 is kept as 35. A parameter without a range
    // has no such units and keeps its normalised value.
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter);
    return ranged != nullptr ? ranged->convertFrom0to1(normalised) : normalised;
}

float normalisedValue(const juce::AudioProcessorParameter& parameter, float plain)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter);
    // A plain value beyond the range ends at 0 or 1, but a NaN passes through the limit, so
    // restoreFromXml checks the result again.
    return juce::jlimit(0.0f, 1.0f, ranged != nullptr ? ranged->convertTo0to1(plain) : plain);
}
} // namespace

// One switch or copy: the whole comparison state before and after. Both directions set the
// parameters that differ (each in its own gesture) and the kept slot together.
class ComparisonSlots::SlotAction : public juce::UndoableAction
{
  public:
    SlotAction(ComparisonSlots& owner, Snapshot beforeStep, Snapshot afterStep)
        : slots(owner), before(std::move(beforeStep)), after(std::move(afterStep))
    {
    }

    bool perform() override
    {
        slots.apply(after);
        return true;
    }

    bool undo() override
    {
        slots.apply(before);
        return true;
    }

    int getSizeInUnits() override { return 2 * numParameters; }

  private:
    // Kept steps refer to the owner, so it must outlive any undo or redo of them.
    ComparisonSlots& slots;
    Snapshot before, after;
};

ComparisonSlots::ComparisonSlots(juce::AudioProcessor& processor, ParameterUndoHistory& undoHistory)
    : parameters(processor.getParameters()), history(undoHistory)
{
    jassert(parameters.size() == numParameters);
}

ComparisonSlots::~ComparisonSlots() = default;

int ComparisonSlots::getActiveSlot() const
{
    const juce::ScopedLock scoped(lock);
    return activeSlot;
}

PresetIdentity ComparisonSlots::getPresetIdentity() const
{
    const juce::ScopedLock scoped(lock);
    return currentIdentity;
}

void ComparisonSlots::setPresetIdentity(const PresetIdentity& identity)
{
    const juce::ScopedLock scoped(lock);
    currentIdentity = identity;
}

PresetIdentity ComparisonSlots::getInactiveIdentity() const
{
    const juce::ScopedLock scoped(lock);
    return inactive.identity;
}

std::optional<std::array<float, numParameters>> ComparisonSlots::getInactiveValues() const
{
    const juce::ScopedLock scoped(lock);
    if (!inactiveFilled)
        return std::nullopt;
    return inactive.values;
}

std::array<float, numParameters> ComparisonSlots::currentValues() const
{
    std::array<float, numParameters> values{};
    for (int i = 0; i < juce::jmin(parameters.size(), numParameters); ++i)
        values[(size_t) i] = parameters[i]->getValue();
    return values;
}

ComparisonSlots::Snapshot ComparisonSlots::capture() const
{
    Snapshot snapshot;
    snapshot.current.values = currentValues();
    const juce::ScopedLock scoped(lock);
    snapshot.active = activeSlot;
    snapshot.current.identity = currentIdentity;
    snapshot.inactive = inactive;
    snapshot.inactiveFilled = inactiveFilled;
    // A first switch, or a copy from the unfilled slot, therefore changes no parameter, and
    // activate and copySlot need no case of their own for it.
    if (!inactiveFilled)
        snapshot.inactive = snapshot.current; // an unfilled slot starts as a copy
    return snapshot;
}

// Without this the resulting snapshot would hold the other slot's switch values, which apply never
// sets.
void ComparisonSlots::keepMonitoringSwitches(Settings& settings, const Settings& from) const
{
    for (int i = 0; i < numParameters; ++i)
        if (isMonitoringSwitch(i))
            settings.values[(size_t) i] = from.values[(size_t) i];
}

void ComparisonSlots::apply(const Snapshot& snapshot)
{
    {
        // Released before the loop below, since setting a parameter calls listeners, and one of
        // them could wait on a thread that needs this lock. Those listeners already see the new
        // active slot and preset.
        const juce::ScopedLock scoped(lock);
        activeSlot = snapshot.active;
        inactive = snapshot.inactive;
        inactiveFilled = snapshot.inactiveFilled;
        currentIdentity = snapshot.current.identity;
    }
    for (int i = 0; i < juce::jmin(parameters.size(), numParameters); ++i)
    {
        auto& parameter = *parameters[i];
        const float value = snapshot.current.values[(size_t) i];
        // A parameter already at its value gets no gesture, so a host records only real changes.
        // Undoing a switch leaves bypass as it is now, not as it was then.
        if (isMonitoringSwitch(i) || parameter.getValue() == value)
            continue;
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(value);
        parameter.endChangeGesture();
    }
    // Raised last, so whoever sees the new count finds the slots and parameters already set.
    ++changeCount;
}

void ComparisonSlots::activate(int slot)
{
    slot = slot == slotB ? slotB : slotA;
    const auto before = capture();
    if (slot == before.active)
        return;
    // With A active at 0.35 and B kept at 0.6, the result is B active at 0.6 and A kept at 0.35.
    // Undo applies the first snapshot and brings 0.35 back.
    Snapshot after = before;
    after.active = slot;
    after.current = before.inactive;
    after.inactive = before.current;
    after.inactiveFilled = true;
    keepMonitoringSwitches(after.current, before.current);
    history.performStep("Switch to " + slotName(slot), std::make_unique<SlotAction>(*this, before, after));
}

void ComparisonSlots::copySlot(int fromSlot, int toSlot)
{
    fromSlot = fromSlot == slotB ? slotB : slotA;
    toSlot = toSlot == slotB ? slotB : slotA;
    if (fromSlot == toSlot)
        return;
    const auto before = capture();
    Snapshot after = before;
    after.inactiveFilled = true;
    // Copying from the active slot replaces only the kept settings and moves no parameter; copying
    // into it sets the parameters from the kept ones. The active slot stays the same either way.
    if (fromSlot == before.active)
        after.inactive = before.current;
    else
    {
        after.current = before.inactive;
        keepMonitoringSwitches(after.current, before.current);
    }
    history.performStep("Copy " + slotName(fromSlot) + " to " + slotName(toSlot),
                        std::make_unique<SlotAction>(*this, before, after));
}

std::unique_ptr<juce::XmlElement> ComparisonSlots::createXml() const
{
    const juce::ScopedLock scoped(lock);
    if (activeSlot == slotA && !inactiveFilled)
        return nullptr;
    auto element = std::make_unique<juce::XmlElement>(xmlTag);
    element->setAttribute(activeAttribute, slotName(activeSlot));
    if (!inactiveFilled)
        return element;

    auto* slot = element->createNewChildElement(slotTag);
    slot->setAttribute(slotNameAttribute, slotName(activeSlot == slotA ? slotB : slotA));
    if (inactive.identity.name.isNotEmpty())
    {
        slot->setAttribute(presetNameAttribute, inactive.identity.name);
        slot->setAttribute(presetCategoryAttribute, inactive.identity.category);
    }
    for (int i = 0; i < juce::jmin(parameters.size(), numParameters); ++i)
    {
        auto* param = slot->createNewChildElement("PARAM");
        param->setAttribute("id", idOf(*parameters[i]));
        param->setAttribute("value", plainValue(*parameters[i], inactive.values[(size_t) i]));
    }
    return element;
}

void ComparisonSlots::restoreFromXml(const juce::XmlElement* element, const PresetIdentity& identity)
{
    Settings restored;
    // These values stand in for whatever the element lacks, so a caller that also restores the
    // parameters has to do that first.
    restored.values = currentValues();
    bool filled = false;
    int active = slotA;

    if (element != nullptr)
    {
        active = element->getStringAttribute(activeAttribute).trim().equalsIgnoreCase("B") ? slotB : slotA;
        // The first Slot child is taken as the inactive slot, whatever its name attribute says,
        // and counts as filled even without PARAM children.
        if (const auto* slot = element->getChildByName(slotTag))
        {
            filled = true;
            restored.identity = {slot->getStringAttribute(presetCategoryAttribute).trim(),
                                 slot->getStringAttribute(presetNameAttribute).trim()};
            for (const auto* param : slot->getChildWithTagNameIterator("PARAM"))
            {
                const auto id = param->getStringAttribute("id");
                const auto text = param->getStringAttribute("value").trim();
                // Text that is no number reads as 0 here, so "abc" would pass for a real value
                // without the character check below. That check also stops "nan" and "inf", while
                // "1e99" gets past it but is infinite as a float.
                const auto value = static_cast<float>(text.getDoubleValue());
                // Outside input: only a plain finite number replaces the active slot's value.
                if (text.isEmpty() || !text.containsOnly("0123456789.-+eE") || !std::isfinite(value))
                    continue;
                // An identifier that matches no parameter is ignored. If one appears twice in the
                // element, the later valid value wins.
                for (int i = 0; i < juce::jmin(parameters.size(), numParameters); ++i)
                    if (const float normalised = normalisedValue(*parameters[i], value);
                        idOf(*parameters[i]) == id && std::isfinite(normalised))
                        restored.values[(size_t) i] = normalised;
            }
        }
    }

    {
        // Stored together after the parsing, so another thread sees either the old slots or the
        // restored ones, never a mixture.
        const juce::ScopedLock scoped(lock);
        activeSlot = active;
        inactive = restored;
        inactiveFilled = filled;
        currentIdentity = identity;
    }
    ++changeCount;
}
} // namespace orvane
