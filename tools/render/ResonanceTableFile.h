#pragma once

#include "PendingFile.h"

#include "analysis/ResonanceTally.h"

#include <optional>

namespace orvane::render
{
// The forms of --resonances, chosen by the file name's extension.
enum class ResonanceTableForm
{
    csv,
    json
};

// .csv or .json (any case); none for any other name.
std::optional<ResonanceTableForm> resonanceTableFormFor(const juce::String& path);

// The --resonances file. The temporary is opened at once, so a folder that cannot be written is
// refused before the render starts; the table is written when the render is done.
class ResonanceTableFile
{
  public:
    explicit ResonanceTableFile(const juce::File& target);

    // Writes the table, flushes and closes the file; throws if any write failed.
    void finish(const orvane::ResonanceTally& tally, const orvane::ResonanceTableSource& source);
    // Renames the finished file into place, replacing an existing one.
    void commit();

  private:
    PendingFile pending;
    std::unique_ptr<juce::FileOutputStream> stream;
    ResonanceTableForm form;
};
} // namespace orvane::render
