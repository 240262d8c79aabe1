#pragma once

#include "AudioFormats.h"
#include "PendingFile.h"
#include "RenderOptions.h"

#include <memory>
#include <vector>

namespace orvane::render
{
// A path from the command line, relative to the current folder unless absolute.
juce::File resolvePath(const juce::String& path);

// True when both names reach the same file: "..", symbolic links and hard links resolved.
bool isSameFile(const juce::File& a, const juce::File& b);

struct InputFile
{
    juce::File file;
    FileKind kind = FileKind::wav;
    std::unique_ptr<juce::AudioFormatReader> reader;

    int channels() const { return static_cast<int>(reader->numChannels); }
    double sampleRate() const { return reader->sampleRate; }
    juce::int64 lengthInSamples() const { return reader->lengthInSamples; }
    int bitDepth() const { return static_cast<int>(reader->bitsPerSample); }
    bool isFloat() const { return reader->usesFloatingPointData; }

    // Reads [position, position + numSamples) into the first channels() channels of
    // `destination`, silence outside the file. Integer samples become n / 2^(bits-1) exactly, so
    // that writing them back at the same depth restores every bit. `role` names the file in errors.
    void read(juce::AudioBuffer<float>& destination, juce::int64 position, int numSamples, const juce::String& role);
};

// Opens a mono or stereo WAV, AIFF or FLAC file; `role` names it in errors ("input", "sidechain key").
InputFile openAudioFile(const juce::File& file, const juce::String& role);

class AudioOutputFile
{
  public:
    // bitDepth 32 is float. Throws a usage error for a depth the format cannot hold.
    AudioOutputFile(const juce::File& target, FileKind kind, double sampleRate, int channels, int bitDepth);

    // Integer formats get round(x * 2^(bits-1)), clipped to the format's range.
    void write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // Closes the writer, which completes the header; throws if any write or the final flush failed.
    void finish();
    // Moves the finished file into place (see PendingFile::commit).
    void commit(bool replaceExisting = true);

    int bitDepth() const { return bits; }
    bool isFloat() const { return bits == 32; }
    FileKind fileKind() const { return kind; }
    const juce::File& target() const { return pending.target(); }

  private:
    PendingFile pending;
    FileKind kind;
    int bits;
    bool streamFailed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<std::vector<int>> quantised;
};
} // namespace orvane::render
