/*
 * Ties the format names, extensions and bit depths together in one constant table, so the lookups
 * cannot disagree. rowFor goes from a kind to its row for the naming and depth functions, while
 * kindForFileName searches the other way, from extension to kind. Another format needs a row in
 * the table and a case in createAudioFormat.
 */
#include "AudioFormats.h"

#include <array>

namespace orvane::render
{
namespace
{
struct KindRow
{
    FileKind kind;
    const char* name;
    const char* extension;
    const char* extensions;       // every extension read as this format
    std::array<int, 4> bitDepths; // ascending, 0 = unused
};

// JUCE writes no float AIFF, and FLAC holds integers only (the distribution's encoder, 16 or 24 bits).
constexpr std::array<KindRow, 3> kindTable{{
    {FileKind::wav, "WAV", ".wav", "wav;wave", {8, 16, 24, 32}},
    {FileKind::aiff, "AIFF", ".aiff", "aif;aiff;aifc", {8, 16, 24, 0}},
    {FileKind::flac, "FLAC", ".flac", "flac", {16, 24, 0, 0}},
}};

const KindRow& rowFor(FileKind kind)
{
    for (const auto& row : kindTable)
        if (row.kind == kind)
            return row;
    return kindTable[0];
}
} // namespace

juce::String kindName(FileKind kind)
{
    return rowFor(kind).name;
}

juce::String kindExtension(FileKind kind)
{
    return rowFor(kind).extension;
}

std::optional<FileKind> kindForFileName(const juce::File& file)
{
    for (const auto& row : kindTable)
        if (file.hasFileExtension(row.extensions))
            return row.kind;
    return std::nullopt;
}

std::optional<FileKind> kindForFormatName(const juce::String& name)
{
    // The name becomes the extension of a made-up absolute path, so --format accepts what file
    // names do: "AIF" turns into /x.aif and gives aiff.
    return kindForFileName(juce::File("/x." + name.trim().toLowerCase()));
}

bool hasAudioFileExtension(const juce::File& file)
{
    return kindForFileName(file).has_value();
}

std::unique_ptr<juce::AudioFormat> createAudioFormat(FileKind kind)
{
    switch (kind)
    {
    case FileKind::aiff:
        return std::make_unique<juce::AiffAudioFormat>();
    case FileKind::flac:
        return std::make_unique<juce::FlacAudioFormat>();
    case FileKind::wav:
        break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}

bool holdsBitDepth(FileKind kind, int bits)
{
    for (int depth : rowFor(kind).bitDepths)
        if (depth != 0 && depth == bits)
            return true;
    return false;
}

juce::String bitDepthsText(FileKind kind)
{
    juce::StringArray depths;
    for (int depth : rowFor(kind).bitDepths)
        if (depth >= 16) // 8-bit is kept from an 8-bit input but not offered
            depths.add(depth == 32 ? "32f" : juce::String(depth));
    // The last depth is split off to follow the "or": WAV gives "16, 24 or 32f", FLAC "16 or 24".
    const auto last = depths[depths.size() - 1];
    depths.remove(depths.size() - 1);
    return depths.isEmpty() ? last : depths.joinIntoString(", ") + " or " + last;
}

int outputBitDepth(FileKind kind, int requestedBits, int inputBits, bool inputIsFloat)
{
    if (requestedBits > 0)
        return requestedBits;
    // Float input, or a depth of zero or less, asks for 32. The ascending row then yields the
    // first depth that is fine enough: 8-bit into FLAC gives 16, 20-bit into WAV gives 24. Float
    // into FLAC finds nothing that reaches 32 and ends with the finest, 24.
    const int wanted = inputIsFloat || inputBits <= 0 ? 32 : inputBits;
    int finest = 0;
    for (int depth : rowFor(kind).bitDepths)
    {
        if (depth == 0)
            continue;
        if (depth >= wanted)
            return depth;
        finest = depth;
    }
    return finest;
}

juce::String bitDepthText(int bits)
{
    return juce::String(bits) + (bits == 32 ? "-bit float" : "-bit");
}
} // namespace orvane::render
