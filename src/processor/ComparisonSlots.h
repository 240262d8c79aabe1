#pragma once

#include "processor/ParameterUndoHistory.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace orvane
{
// The preset a set of settings was last loaded from or saved as; an empty name means none is known.
struct PresetIdentity
{
    juce::String category, name;
};

// Two sets of settings to compare, A and B. The active slot's settings are the parameters
// themselves (so hosts, automation and preset loads work on it as before); the other slot's are
// kept here, with the preset each came from. Switching swaps the two, each parameter in a gesture
// of its own, and is one undoable step; so is a copy. The monitoring switches (bypass, delta,
// sidechain monitor) stay as they are: they belong to the listening, not to a slot.
//
// Switching and copying happen on the message thread. The host may save or restore the state on
// any thread, so what is kept here is read and written under a lock; the audio thread never
// touches it.
class ComparisonSlots
{
  public:
    static constexpr int slotA = 0, slotB = 1;
    static constexpr const char* xmlTag = "ComparisonSlots";

    ComparisonSlots(juce::AudioProcessor& processor, ParameterUndoHistory& undoHistory);
    ~ComparisonSlots();

    static juce::String slotName(int slot) { return slot == slotB ? "B" : "A"; }

    int getActiveSlot() const;
    // Makes `slot` active. The first switch starts the other slot as a copy of the present settings.
    void activate(int slot);
    // Copies one slot's settings and preset name over the other's ("Copy A to B").
    void copySlot(int fromSlot, int toSlot);

    // The active slot's preset, as the preset bar names it.
    PresetIdentity getPresetIdentity() const;
    void setPresetIdentity(const PresetIdentity& identity);
    // The other slot's preset; its name is empty while that slot has never been filled.
    PresetIdentity getInactiveIdentity() const;
    // The other slot's parameter values (normalised, host order), or none while it has never been
    // filled: it then starts as a copy of the active one.
    std::optional<std::array<float, numParameters>> getInactiveValues() const;

    // Counts switches, copies, their undos and restores, so an open editor knows to follow.
    juce::uint32 getChangeCount() const { return changeCount.load(); }

    // The element kept in the plug-in state, or null when there is nothing to keep (slot A active and
    // B never filled: the state then reads exactly as one saved before slots existed).
    std::unique_ptr<juce::XmlElement> createXml() const;
    // Restores from a state's element (null for a state without one: slot A active, B unfilled).
    // `identity` is the active slot's preset as the state names it. Values that are missing or not
    // finite numbers take the active slot's.
    void restoreFromXml(const juce::XmlElement* element, const PresetIdentity& identity);

  private:
    struct Settings
    {
        std::array<float, numParameters> values{}; // normalised, host order
        PresetIdentity identity;
    };
    struct Snapshot
    {
        int active = slotA;
        Settings current, inactive;
        bool inactiveFilled = false;
    };
    class SlotAction;

    Snapshot capture() const;
    void apply(const Snapshot& snapshot);
    std::array<float, numParameters> currentValues() const;
    void keepMonitoringSwitches(Settings& settings, const Settings& from) const;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    ParameterUndoHistory& history;

    mutable juce::CriticalSection lock;
    int activeSlot = slotA;
    Settings inactive;
    bool inactiveFilled = false;
    PresetIdentity currentIdentity;
    std::atomic<juce::uint32> changeCount{0};

    JUCE_DECLARE_NON_COPYABLE(ComparisonSlots)
};
} // namespace orvane
