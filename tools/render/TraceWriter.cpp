/*
 * Writes analysis frames as CSV rows into a pending file that takes its final name only on commit.
 * The constructor writes the header, each callback appends a row, and finish closes the stream.
 * Write errors are remembered and thrown by finish, not by the callback.
 */
#include "TraceWriter.h"

#include <cinttypes>
#include <cstdio>

namespace orvane::render
{
namespace
{
// Six significant digits: finer than any target moves, short enough to read in a spreadsheet.
int appendValue(char* destination, size_t space, float value)
{
    return std::snprintf(destination, space, ",%.6g", static_cast<double>(value));
}
} // namespace

TraceWriter::TraceWriter(const juce::File& target) : pending(target), stream(pending.openStream())
{
    const auto header = headerRow() + "\n";
    // The byte count leaves out the terminating null, so none ends up in the file.
    writeFailed = !stream->write(header.toRawUTF8(), header.getNumBytesAsUTF8());
}

juce::String TraceWriter::headerRow()
{
    juce::StringArray columns{"frame", "sample"};
    // Gives f0,q0,g0,f1 and so on; the value loop in analysisFrameCompleted must keep this order.
    for (int band = 0; band < numBands; ++band)
        columns.addArray({"f" + juce::String(band), "q" + juce::String(band), "g" + juce::String(band)});
    return columns.joinIntoString(",");
}

// Must not be called after finish, which drops the stream.
void TraceWriter::analysisFrameCompleted(std::int64_t streamSamplePosition,
                                         const std::array<float, numBands>& frequencyHz,
                                         const std::array<float, numBands>& q,
                                         const std::array<float, numBands>& gainDb)
{
    // Fixed-size row buffer: 144 values of at most 16 characters plus the two counters.
    std::array<char, 4096> row{};
    int length = std::snprintf(row.data(), row.size(), "%" PRId64 ",%" PRId64, static_cast<std::int64_t>(frames),
                               streamSamplePosition);
    // The extra -1 keeps a byte free for the newline, which replaces the last terminating null.
    for (size_t band = 0; band < static_cast<size_t>(numBands); ++band)
        for (const float value : {frequencyHz[band], q[band], gainDb[band]})
            length += appendValue(row.data() + length, row.size() - static_cast<size_t>(length) - 1, value);
    row[static_cast<size_t>(length)] = '\n';

    writeFailed = writeFailed || !stream->write(row.data(), static_cast<size_t>(length) + 1);
    ++frames;
}

void TraceWriter::finish()
{
    if (stream == nullptr)
        return;
    // Flushing first lets an error in buffered data show in the status, which must be read before
    // the stream is reset.
    stream->flush();
    const bool failed = writeFailed || stream->getStatus().failed();
    stream.reset();
    if (failed)
        throw processingError("cannot write trace " + pending.target().getFullPathName() +
                              ": write failed (disk full?)");
}

void TraceWriter::commit()
{
    finish();
    pending.commit();
}
} // namespace orvane::render
