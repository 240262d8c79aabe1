#include "presets/PresetFiles.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace orvane
{
namespace
{
// Leaves room for " <n>.orvanepreset" under the usual 255-byte file-name limit.
constexpr int maximumStemBytes = 200;

std::filesystem::path pathOf(const juce::File& file)
{
    return std::filesystem::u8path(file.getFullPathName().toStdString());
}

juce::String withoutControlCharacters(const juce::String& text)
{
    juce::String result;
    for (auto character : text)
        if (character >= 0x20 && character != 0x7f)
            result += juce::String::charToString(character);
    return result;
}
} // namespace

juce::File defaultUserPresetDirectory()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Orvane")
        .getChildFile("Presets")
        .getChildFile("User");
}

juce::String presetFileStem(const juce::String& category, const juce::String& name)
{
    auto stem = juce::File::createLegalFileName(category + " - " + name);
    if (stem.endsWithIgnoreCase(presetFileExtension))
        stem = stem.dropLastCharacters(static_cast<int>(std::strlen(presetFileExtension)));

    // The legal-name rules already drop separators; also drop what could still make the name mean
    // another place (".."), a hidden file (leading dot) or a name some systems refuse (trailing
    // dot or space, control characters).
    stem = withoutControlCharacters(stem);
    while (stem.contains(".."))
        stem = stem.replace("..", ".");
    stem = stem.trim();
    while (stem.startsWithChar('.') || stem.endsWithChar('.') || stem.endsWithChar(' '))
        stem = stem.trimCharactersAtStart(". ").trimCharactersAtEnd(". ");
    while (stem.getNumBytesAsUTF8() > static_cast<size_t>(maximumStemBytes))
        stem = stem.dropLastCharacters(1).trimEnd();
    return stem.isEmpty() ? juce::String("Preset") : stem;
}

juce::File fileNamedIn(const juce::File& folder, const juce::String& fileName)
{
    // Not getChildFile: it reads a name starting with "~" as a path in a home folder (and, on
    // Windows, one with ':' second as a drive), whatever folder it is asked about.
    jassert(fileName.isNotEmpty() && !fileName.containsAnyOf("/\\") && fileName != "." && fileName != "..");
    return juce::File(juce::File::addTrailingSeparator(folder.getFullPathName()) + fileName);
}

juce::File uniquePresetFileFor(const juce::File& folder, const juce::String& category, const juce::String& name)
{
    const auto stem = presetFileStem(category, name);
    auto candidate = fileNamedIn(folder, stem + presetFileExtension);
    for (int number = 2; candidate.existsAsFile(); ++number)
        candidate = fileNamedIn(folder, stem + " " + juce::String(number) + presetFileExtension);
    jassert(candidate.getParentDirectory() == folder);
    return candidate;
}

juce::Array<juce::File> findPresetFiles(const juce::File& folder)
{
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, false, presetFileWildcard);
}

std::unique_ptr<juce::XmlElement> readPresetXml(const juce::File& file, XmlVerdict* verdict)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData(bytes))
    {
        if (verdict != nullptr)
            *verdict = XmlVerdict::unreadable;
        return nullptr;
    }
    return parseXmlBytes(bytes.getData(), bytes.getSize(), verdict);
}

bool hasReadableExponent(const juce::String& numberText)
{
    for (auto text = numberText.getCharPointer(); !text.isEmpty();)
    {
        const auto character = text.getAndAdvance();
        if (character != 'e' && character != 'E')
            continue;
        if (*text == '-' || *text == '+')
            ++text;
        int digits = 0;
        for (; text.isDigit(); ++text)
            if (++digits > 3)
                return false;
    }
    return true;
}

namespace
{
// JUCE's parser never returns from a processing instruction followed by text inside an element
// ("<a><?pi?>text</a>" loops forever). The plug-in writes none but its leading declaration, so a
// text with any other is refused before it reaches the parser.
std::unique_ptr<juce::XmlElement> parseWithoutLaterProcessingInstructions(const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith("<?"))
        body = body.fromFirstOccurrenceOf("?>", false, false);
    if (body.contains("<?"))
        return nullptr;
    return juce::parseXML(text);
}

// JUCE's parser keeps a repeated attribute twice; a value tree made from it reads the first and
// saves the last, so what was restored would not restore the same again. Well-formed XML has none.
bool hasRepeatedAttribute(const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add(element.getAttributeName(i));
    names.sort(false);
    for (int i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1])
            return true;
    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute(*child))
            return true;
    return false;
}

std::unique_ptr<juce::XmlElement> parseWellFormed(const juce::String& text)
{
    auto xml = parseWithoutLaterProcessingInstructions(text);
    if (xml != nullptr && hasRepeatedAttribute(*xml))
        return nullptr;
    return xml;
}
} // namespace

bool hasMarkupDeclaration(const juce::String& text)
{
    for (auto rest = text.getCharPointer();;)
    {
        const int at = rest.indexOf(juce::CharPointer_ASCII("<!"));
        if (at < 0)
            return false;
        rest += at + 2;
        if (rest.compareUpTo(juce::CharPointer_ASCII("--"), 2) != 0 &&
            rest.compareUpTo(juce::CharPointer_ASCII("[CDATA["), 7) != 0)
            return true;
    }
}

namespace
{
// The text of outside bytes as parseXmlBytes reads it; empty when they are not text.
juce::String decodeOutsideText(const void* data, size_t size)
{
    const auto* text = static_cast<const char*>(data);
    if (text == nullptr || size < 2 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(text) ||
        juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(text))
        return juce::String::createStringFromData(text, static_cast<int>(size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(text))
    {
        text += 3;
        size -= 3;
    }
    const auto* end = static_cast<const char*>(std::memchr(text, 0, size));
    const auto length = static_cast<int>(end != nullptr ? end - text : static_cast<std::ptrdiff_t>(size));
    if (length == 0 || !juce::CharPointer_UTF8::isValidString(text, length))
        return {};
    return juce::String::fromUTF8(text, length);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size, XmlVerdict* verdict)
{
    XmlVerdict ignored;
    auto& result = verdict != nullptr ? *verdict : ignored;
    result = XmlVerdict::unreadable;

    const auto text = decodeOutsideText(data, size);
    if (text.isEmpty())
        return nullptr;
    // JUCE's parser expands an entity inside an entity by recursion with no depth limit, so
    // <!DOCTYPE x [<!ENTITY a "&&a;">]> overflows the stack; it would also read external
    // entities. No document the plug-in writes has a declaration, so none reaches the parser.
    if (hasMarkupDeclaration(text))
    {
        result = XmlVerdict::refusedDeclarations;
        return nullptr;
    }
    auto xml = parseWellFormed(text);
    if (xml != nullptr)
        result = XmlVerdict::parsed;
    return xml;
}

namespace
{
// A write takes milliseconds; a temporary file this old was left by a writer that was killed or
// crashed, and nothing will ever finish it.
constexpr int abandonedTemporaryAgeMinutes = 10;

void removeAbandonedTemporaryFiles(const juce::File& folder)
{
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(abandonedTemporaryAgeMinutes);
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, temporaryFileWildcard))
        if (file.getLastModificationTime() < cutoff)
            file.deleteFile();
}

// Passes everything on to a stream and counts the bytes it was given.
class CountingOutput : public juce::OutputStream
{
  public:
    explicit CountingOutput(juce::OutputStream& destination) : target(destination) {}

    void flush() override { target.flush(); }
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }
    bool write(const void* data, size_t numBytes) override
    {
        count += static_cast<juce::int64>(numBytes);
        return target.write(data, numBytes);
    }

  private:
    juce::OutputStream& target;
    juce::int64 count = 0;
};

// The document in a new hidden file in target's folder; an empty File when it could not be written
// (and the reason in status).
juce::File writeTemporaryXmlBeside(const juce::XmlElement& document, const juce::File& target, juce::Result& status)
{
    removeAbandonedTemporaryFiles(target.getParentDirectory());

    // The temporary name never matches the preset wildcard, so a write cut short (a crash, a full
    // disk) can never show up in the list as a broken preset.
    auto temporary = target.getParentDirectory().getChildFile(
        temporaryFilePrefix + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    if (temporary.exists())
    {
        status = juce::Result::fail("a temporary file is in the way");
        return {};
    }

    juce::int64 documentBytes = 0;
    {
        juce::FileOutputStream out(temporary);
        status = out.getStatus();
        if (out.openedOk())
        {
            CountingOutput counted(out);
            document.writeTo(counted, juce::XmlElement::TextFormat());
            out.flush();
            status = out.getStatus();
            documentBytes = counted.getPosition();
        }
    }
    // The framework's stream reports a failed write but not a short one (a disk that fills up
    // part-way, a file-size limit): only a file of the document's full length counts as written.
    if (status.wasOk() && temporary.getSize() != documentBytes)
        status = juce::Result::fail("the file could not be written in full");
    if (status.wasOk())
        return temporary;
    temporary.deleteFile();
    return {};
}

juce::Result missingFolder(const juce::File& target)
{
    return juce::Result::fail("the folder " + target.getParentDirectory().getFullPathName() + " does not exist");
}

juce::Result nameTaken(const juce::File& target)
{
    return juce::Result::fail(target.getFileName().quoted() + " already exists");
}
} // namespace

juce::Result writeNewPresetFile(const juce::XmlElement& document, const juce::File& target)
{
    if (!target.getParentDirectory().isDirectory())
        return missingFolder(target);
    if (target.exists())
        return nameTaken(target);
    auto status = juce::Result::ok();
    const auto temporary = writeTemporaryXmlBeside(document, target, status);
    if (temporary == juce::File())
        return status;
    status = moveFileWithoutReplacing(temporary, target);
    if (status.failed())
        temporary.deleteFile();
    return status;
}

juce::Result writePresetFileReplacing(const juce::XmlElement& document, const juce::File& target)
{
    if (!target.getParentDirectory().isDirectory())
        return missingFolder(target);
    if (target.isDirectory())
        return juce::Result::fail(target.getFileName().quoted() + " is a folder");
    auto status = juce::Result::ok();
    const auto temporary = writeTemporaryXmlBeside(document, target, status);
    if (temporary == juce::File())
        return status;
    // A rename within one folder replaces the old file in one step.
    std::error_code error;
    std::filesystem::rename(pathOf(temporary), pathOf(target), error);
    if (!error)
        return juce::Result::ok();
    temporary.deleteFile();
    return juce::Result::fail(juce::String(error.message()).trim());
}

bool replaceXmlFile(const juce::XmlElement& document, const juce::File& target)
{
    return writePresetFileReplacing(document, target).wasOk();
}

juce::Result moveFileWithoutReplacing(const juce::File& source, const juce::File& target)
{
    namespace fs = std::filesystem;
    const auto from = pathOf(source);
    const auto to = pathOf(target);
    const auto failure = [](const std::error_code& error)
    { return juce::Result::fail(juce::String(error.message()).trim()); };
    std::error_code error;

    // A hard link is the portable rename that refuses to replace: it fails when target exists.
    fs::create_hard_link(from, to, error);
    if (!error)
    {
        fs::remove(from, error);
        if (!error)
            return juce::Result::ok();
        std::error_code ignored;
        fs::remove(to, ignored);
        return failure(error);
    }
    if (error == std::errc::file_exists)
        return nameTaken(target);

    // Volumes without hard links: a plain rename, guarded by a check that target is still free.
    std::error_code statusError;
    if (fs::exists(fs::symlink_status(to, statusError)))
        return nameTaken(target);
    if (!fs::is_regular_file(fs::symlink_status(from, statusError)))
        return failure(error);
    fs::rename(from, to, error);
    return error ? failure(error) : juce::Result::ok();
}
} // namespace orvane
