#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace orvane::render
{
enum class FileKind
{
    wav,
    aiff,
    flac
};

// "WAV", "AIFF", "FLAC".
juce::String kindName(FileKind kind);
// ".wav", ".aiff", ".flac": the extension a batch output gets when its format changes.
juce::String kindExtension(FileKind kind);

// The format an output name asks for by its extension (any case); none for other extensions.
std::optional<FileKind> kindForFileName(const juce::File& file);
// The value of --format: "wav", "aiff" (or "aif") or "flac", any case.
std::optional<FileKind> kindForFormatName(const juce::String& name);
// Files a folder scan picks up: WAV, AIFF or FLAC by extension.
bool hasAudioFileExtension(const juce::File& file);

std::unique_ptr<juce::AudioFormat> createAudioFormat(FileKind kind);

// Bit depths a format is written with; 32 means 32-bit float (WAV only).
bool holdsBitDepth(FileKind kind, int bits);
juce::String bitDepthsText(FileKind kind); // "16 or 24", for messages
// The depth an output is written with: --bits when given (0 = not given), otherwise the input's
// depth, or the nearest finer one the format can hold (float input: 24-bit AIFF or FLAC).
int outputBitDepth(FileKind kind, int requestedBits, int inputBits, bool inputIsFloat);
// "24-bit", "32-bit float".
juce::String bitDepthText(int bits);
} // namespace orvane::render
