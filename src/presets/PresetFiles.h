#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvane
{
constexpr const char* presetFileExtension = ".orvanepreset";
constexpr const char* presetFileWildcard = "*.orvanepreset";
// Writes go through hidden temporary files of this form beside their target; the next write in a
// folder removes any that a killed writer left behind long ago.
constexpr const char* temporaryFilePrefix = ".orvane-";
constexpr const char* temporaryFileWildcard = ".orvane-*.tmp";

// "Orvane"/"Presets"/"User" in the user's application-data folder (not created here).
juce::File defaultUserPresetDirectory();

// The file-name stem for a preset: category + " - " + name made legal, and reduced to one plain
// name so that whatever the user typed stays inside the preset folder.
juce::String presetFileStem(const juce::String& category, const juce::String& name);

// The file of this plain name (no separator, not "." or "..") directly in folder, whatever
// characters the name starts with.
juce::File fileNamedIn(const juce::File& folder, const juce::String& fileName);

// A file in folder that does not exist yet: "<stem>.orvanepreset", else "<stem> 2.orvanepreset",
// "<stem> 3.orvanepreset", ... A directory of the same name does not count as taken.
juce::File uniquePresetFileFor(const juce::File& folder, const juce::String& category, const juce::String& name);

// The preset files directly in folder, in no particular order; none when it does not exist.
juce::Array<juce::File> findPresetFiles(const juce::File& folder);

// What became of outside bytes given to parseXmlBytes.
enum class XmlVerdict
{
    parsed,
    unreadable,          // missing, not text, not XML, or one of the parser's other hazards
    refusedDeclarations, // a document type or other markup declaration: refused unparsed
};

// The file's XML document, or nullptr when it is missing or does not parse; verdict (optional)
// says which.
std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file, XmlVerdict* verdict = nullptr);

// The XML document in bytes read from outside (a file, a host's state), or nullptr when it does
// not parse; verdict (optional) says why. The text ends at the first zero byte; UTF-16 with a
// byte-order mark is converted, anything else must be valid UTF-8 (JUCE's parser would otherwise
// read past the end of the text). Refused before the parser sees them: a document type or entity
// declaration anywhere (JUCE's parser expands nested entities with no depth limit), and a
// processing instruction after the leading declaration (it can hang on one). An element with a
// repeated attribute is refused as well.
std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size, XmlVerdict* verdict = nullptr);

// True when the text holds a markup declaration ("<!DOCTYPE", "<!ENTITY", ... in any letter
// case): anything starting "<!" but a comment or a CDATA section. Orvane never writes one.
bool hasMarkupDeclaration(const juce::String& text);

// False when a stored number has an exponent of more than three digits: JUCE's number parser
// overflows on one (undefined behaviour), and no float value needs it. Checked before reading.
bool hasReadableExponent(const juce::String& numberText);

// Writes the document to a temporary file beside target and gives it target's name only once it
// is complete and only while that name is free. On failure nothing is left behind and the result
// says why in a few words (the system's own where it gave one); an existing file is never replaced.
juce::Result writeNewPresetFile(const juce::XmlElement& document, const juce::File& target);

// Writes the document to a temporary file beside target and then puts it in target's place,
// replacing an earlier file in one step: a reader sees the old document or the new one, never a
// partial one. On failure the earlier file (or none) stays, nothing else is left behind, and the
// result says why in a few words.
juce::Result writePresetFileReplacing(const juce::XmlElement& document, const juce::File& target);
// The same, for files whose failure needs no reason.
bool replaceXmlFile(const juce::XmlElement& document, const juce::File& target);

// Renames source to target; fails (and leaves both as they were) when target already exists.
juce::Result moveFileWithoutReplacing(const juce::File& source, const juce::File& target);
} // namespace orvane
