#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace orvane::render
{
enum class FileKind
{
    wav,
    aiff
};

juce::String kindName(FileKind kind);
int defaultBitDepth(FileKind kind);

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
};

// Opens a mono or stereo WAV or AIFF file; `role` names it in errors ("input", "sidechain key").
InputFile openAudioFile(const juce::File& file, const juce::String& role);

// Removes registered temporary files when the run is interrupted (Ctrl-C, SIGTERM).
void installInterruptCleanup();

// A file being written: a hidden temporary beside the target, renamed over the target only by
// commit(), so a failed or interrupted run leaves the target as it was.
class PendingFile
{
  public:
    explicit PendingFile(const juce::File& target);
    ~PendingFile();

    const juce::File& temporaryFile() const { return temporary.getFile(); }
    const juce::File& target() const { return targetFile; }
    std::unique_ptr<juce::FileOutputStream> openStream() const;
    void commit();

  private:
    juce::File targetFile;
    juce::TemporaryFile temporary;
    int cleanupSlot = -1;
};

class AudioOutputFile
{
  public:
    AudioOutputFile(const juce::File& target, FileKind kind, double sampleRate, int channels, int bitDepth);

    void write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // Closes the writer, which completes the header; throws if the file came out short.
    void finish();
    // Renames the finished file into place.
    void commit();

    int bitDepth() const { return bits; }
    bool isFloat() const { return kind == FileKind::wav && bits == 32; }
    const juce::File& target() const { return pending.target(); }

  private:
    PendingFile pending;
    FileKind kind;
    int bits;
    int channelCount;
    juce::int64 samplesWritten = 0;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace orvane::render
