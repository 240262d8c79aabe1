/*
 * Writes the resonance table through a temporary file: the constructor opens it, finish() fills
 * and closes it, and commit() puts it in place, in that order.
 */
#include "ResonanceTableFile.h"

#include "RenderOptions.h"

namespace orvane::render
{
std::optional<ResonanceTableForm> resonanceTableFormFor(const juce::String& path)
{
    // Looks only at the name; the file need not exist.
    const auto extension = juce::File::createFileWithoutCheckingPath(path).getFileExtension().toLowerCase();
    if (extension == ".csv")
        return ResonanceTableForm::csv;
    if (extension == ".json")
        return ResonanceTableForm::json;
    return std::nullopt;
}

ResonanceTableFile::ResonanceTableFile(const juce::File& target)
    : pending(target), stream(pending.openStream()),
      form(resonanceTableFormFor(target.getFullPathName()).value_or(ResonanceTableForm::csv))
{
}

void ResonanceTableFile::finish(const orvane::ResonanceTally& tally, const orvane::ResonanceTableSource& source)
{
    // The stream is gone after the first finish(), so a repeat writes nothing.
    if (stream == nullptr)
        return;
    const auto rows = tally.rows();
    const auto text =
        form == ResonanceTableForm::json ? orvane::resonanceTableJson(rows, source) : orvane::resonanceTableCsv(rows);
    bool failed = !stream->write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    stream->flush();
    // Buffered data may fail only at the flush, so the status is read after it.
    failed = failed || stream->getStatus().failed();
    // Closed before any throw, and before commit() can rename the file.
    stream.reset();
    if (failed)
        throw processingError("cannot write resonance table " + pending.target().getFullPathName() +
                              ": write failed (disk full?)");
}

void ResonanceTableFile::commit()
{
    pending.commit();
}
} // namespace orvane::render
