/*
 * Turns the preset options into parameter values, or into a printed list. A preset name is looked
 * up among the entries of a freshly refreshed PresetLibrary, while a preset file is parsed,
 * checked and wrapped in an entry built on the spot; both routes end in loadPreset and a one-line
 * announcement. A name that matches nothing goes through a spelling comparison that fills the
 * error text with suggestions. Bad names and option pairs leave as usage errors, missing folders
 * and files that cannot be loaded as processing errors.
 */
#include "PresetOptions.h"

#include "AudioFiles.h"

#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstdio>

namespace orvane::render
{
namespace
{
// Caps what nearMatches returns; findPreset reports the remainder as a number.
constexpr size_t maximumSuggestions = 8;

// The list prints this same form and findPreset tries it first, so a printed line can be given
// back as a preset name.
juce::String pathOf(const PresetEntry& entry)
{
    return entry.category + "/" + entry.name;
}

// A folder named on the command line must exist, while the default one is returned unchecked, so
// its absence is no error here.
juce::File userPresetFolder(const RenderOptions& options)
{
    if (options.userPresetFolder.isEmpty())
        return defaultUserPresetDirectory();
    auto folder = resolvePath(options.userPresetFolder);
    if (!folder.isDirectory())
        throw processingError("user preset folder " + folder.getFullPathName() + " does not exist");
    return folder;
}

// Levenshtein distance, the fewest insertions, deletions and substitutions that turn a into b,
// kept in two rows instead of a full table. "wram" against "warm" gives 2, since a swapped pair
// counts as two substitutions.
int editDistance(const juce::String& a, const juce::String& b)
{
    const int n = a.length();
    const int m = b.length();
    std::vector<int> previous(static_cast<size_t>(m) + 1), current(static_cast<size_t>(m) + 1);
    // Row for an empty prefix of a: reaching the first j characters of b takes j insertions.
    for (int j = 0; j <= m; ++j)
        previous[static_cast<size_t>(j)] = j;
    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            // The diagonal cell costs nothing extra when the characters match; the other two
            // candidates below are a deletion and an insertion.
            const int substitution = previous[static_cast<size_t>(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[static_cast<size_t>(j)] =
                std::min({previous[static_cast<size_t>(j)] + 1, current[static_cast<size_t>(j - 1)] + 1, substitution});
        }
        // The finished row becomes previous, so the result is read from there, and an empty a
        // correctly yields b's length without entering the loop.
        std::swap(previous, current);
    }
    return previous[static_cast<size_t>(m)];
}

// Entries that look like what was typed: close in spelling (ignoring case) to "Category/Name" or
// to the name alone, or containing the text; closest first.
std::vector<PresetEntry> nearMatches(const std::vector<PresetEntry>& entries, const juce::String& wanted,
                                     size_t& totalFound)
{
    const auto text = wanted.toLowerCase();
    // A third of the typed length, but at least 2: up to eight characters allow two edits, twelve
    // allow four.
    const int tolerance = std::max(2, text.length() / 3);
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto full = pathOf(entries[i]).toLowerCase();
        const auto name = entries[i].name.toLowerCase();
        int distance = std::min(editDistance(text, full), editDistance(text, name));
        // A containment match is pulled down to the tolerance, so it is accepted however long the
        // full name is, yet never ranks ahead of a closer spelling. Empty text is kept out of this
        // test.
        if (text.isNotEmpty() && (full.contains(text) || text.contains(name)))
            distance = std::min(distance, tolerance);
        if (distance <= tolerance)
            ranked.emplace_back(distance, i);
    }
    // Taken before the list is cut, so the caller can tell how many matches were left out.
    totalFound = ranked.size();
    // Stable, so equally distant presets stay in library order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PresetEntry> matches;
    for (size_t i = 0; i < std::min(ranked.size(), maximumSuggestions); ++i)
        matches.push_back(entries[ranked[i].second]);
    return matches;
}

// User presets also show their file, which tells apart entries that share a category and name.
juce::String describeCandidates(const std::vector<PresetEntry>& candidates)
{
    juce::String text;
    for (const auto& entry : candidates)
    {
        text << "\n  " << pathOf(entry);
        if (!entry.isFactory)
            text << "  (" << entry.file.getFullPathName() << ")";
    }
    return text;
}

// Exact "Category/Name", then the exact name alone, then both again ignoring case; the first
// rule that finds anything decides, and it must find exactly one preset.
PresetEntry findPreset(const std::vector<PresetEntry>& entries, const juce::String& wanted)
{
    using Rule = bool (*)(const PresetEntry&, const juce::String&);
    // Strictest first: with presets "Warm" and "warm" in different categories, typing "warm" is
    // settled by the exact-name rule and never reaches the case-blind one, where it would be
    // ambiguous.
    const Rule rules[] = {
        [](const PresetEntry& e, const juce::String& t) { return pathOf(e) == t; },
        [](const PresetEntry& e, const juce::String& t) { return e.name == t; },
        [](const PresetEntry& e, const juce::String& t) { return pathOf(e).equalsIgnoreCase(t); },
        [](const PresetEntry& e, const juce::String& t) { return e.name.equalsIgnoreCase(t); },
    };
    for (const auto rule : rules)
    {
        std::vector<PresetEntry> found;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
                     [&](const PresetEntry& entry) { return rule(entry, wanted); });
        if (found.size() == 1)
            return found.front();
        // Stops here instead of trying the next rule: an ambiguous match is reported, not resolved
        // by picking the first.
        if (found.size() > 1)
            throw usageError("preset '" + wanted + "' is ambiguous; it could be any of:" + describeCandidates(found) +
                             "\nName one as Category/Name, or a file with --preset-file");
    }

    size_t totalFound = 0;
    const auto suggestions = nearMatches(entries, wanted, totalFound);
    juce::String message = "unknown preset '" + wanted + "'";
    if (!suggestions.empty())
        message << "; did you mean:" << describeCandidates(suggestions);
    // With eleven near matches, eight are listed and this adds "... and 3 more".
    if (totalFound > suggestions.size())
        message << "\n  ... and " << juce::String(totalFound - suggestions.size()) << " more";
    message << "\norvane-render --list-presets lists all " << juce::String(entries.size()) << " presets";
    throw usageError(message);
}

// Written to stderr, which keeps stdout for the preset list.
void announce(const RenderOptions& options, const juce::String& text)
{
    if (!options.quiet)
        std::fprintf(stderr, "Preset: %s\n", text.toRawUTF8());
}

// Returns the text to announce. The parsed XML serves the checks and the displayed names;
// loadPreset is handed the entry with its file, not this tree.
juce::String applyPresetFile(PresetLibrary& library, const juce::String& path)
{
    const auto file = resolvePath(path);
    if (!file.existsAsFile())
        throw processingError("cannot read preset file " + file.getFullPathName());
    auto verdict = XmlVerdict::unreadable;
    const auto xml = readPresetXml(file, &verdict);
    // Tested before the null check so that a refused file is reported by its real cause and not as
    // something that is not XML.
    if (verdict == XmlVerdict::refusedDeclarations)
        throw processingError("preset file " + file.getFullPathName() +
                              " declares a document type or entities (<!DOCTYPE, <!ENTITY), which no Orvane preset"
                              " has; refused unread");
    if (xml == nullptr)
        throw processingError("preset file " + file.getFullPathName() + " is not XML");
    // A file without these attributes is announced as "User/" plus its file name without the
    // extension.
    const PresetEntry entry{xml->getStringAttribute("presetCategory", "User"),
                            xml->getStringAttribute("presetName", file.getFileNameWithoutExtension()), file, -1, false};
    if (!library.loadPreset(entry))
        throw processingError("preset file " + file.getFullPathName() +
                              " is not an Orvane preset (its root element is not OrvaneState)");
    return pathOf(entry) + " from " + file.getFullPathName();
}
} // namespace

// applyPresetOptions tests the file path first, so without this check a name given alongside it
// would be ignored silently.
void checkPresetOptions(const RenderOptions& options)
{
    if (options.presetName.isNotEmpty() && options.presetFilePath.isNotEmpty())
        throw usageError("--preset and --preset-file cannot be combined: a render starts from one preset");
}

// The processor is created just to supply the parameter tree the library needs; no audio runs
// through it.
int listPresets(const RenderOptions& options)
{
    OrvaneAudioProcessor processor;
    PresetLibrary library(processor.getParameterTree(), userPresetFolder(options));
    library.refreshPresetEntries();
    juce::String text;
    for (const auto& entry : library.getEntries())
        text << pathOf(entry) << "\n";
    std::fputs(text.toRawUTF8(), stdout);
    return static_cast<int>(ExitCode::success);
}

void applyPresetOptions(juce::AudioProcessorValueTreeState& parameters, const RenderOptions& options)
{
    // With neither option given the parameters stay untouched and the user preset folder is not
    // even looked at.
    if (options.presetName.isEmpty() && options.presetFilePath.isEmpty())
        return;
    if (options.presetFilePath.isNotEmpty())
    {
        // No user folder is passed: the file is named directly, so a missing --user-presets folder
        // does not stop this route.
        PresetLibrary library(parameters);
        announce(options, applyPresetFile(library, options.presetFilePath));
        return;
    }
    PresetLibrary library(parameters, userPresetFolder(options));
    library.refreshPresetEntries();
    const auto entry = findPreset(library.getEntries(), options.presetName);
    if (!library.loadPreset(entry))
        throw processingError("cannot read preset file " + entry.file.getFullPathName());
    announce(options, pathOf(entry) + (entry.isFactory ? " (factory)" : " (" + entry.file.getFullPathName() + ")"));
}
} // namespace orvane::render
