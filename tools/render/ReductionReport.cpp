/*
 * Gathers a picture of the applied cut while a render runs and writes it as a PNG. blockProcessed
 * copies newly published analyzer maps into a grid of plotWidth columns, and addInput and
 * addOutput feed two spectra. finish fills the gaps between publications, draws, and writes the
 * temporary file; commit then moves it onto the target. Data must all be added before finish,
 * which gives the grid away.
 */
#include "ReductionReport.h"

#include <cmath>

namespace orvane::render
{
namespace
{
using namespace reportLayout;

// The map row a display point falls in: 20 kHz in the top row, 20 Hz in the bottom one.
int rowOfDisplayPoint(int index)
{
    // Index 0 gives u = 0 and would land on mapHeight, one past the last row, hence the clamp; the
    // last index gives u = 1 and row 0.
    const double u = static_cast<double>(index) / (analyzerPointCount - 1);
    return std::min(static_cast<int>(std::floor((1.0 - u) * mapHeight)), mapHeight - 1);
}
} // namespace

ReductionReport::ReductionReport(const juce::File& targetFile, double rate, juce::int64 length,
                                 const juce::String& reportTitle)
    : pending(targetFile), sampleRate(rate), outputLength(length), title(reportTitle), inputSpectrum(rate),
      outputSpectrum(rate), cutMap((size_t) (plotWidth * mapHeight), 0.0f), columnHasData((size_t) plotWidth, false),
      columnBeforeStart((size_t) mapHeight, 0.0f)
{
}

void ReductionReport::blockProcessed(const AnalyzerDataBridge& bridge, juce::int64 outputPosition)
{
    const auto sequence = bridge.publishSequence.load(std::memory_order_acquire);
    // A position at or past the end would map to a column outside the grid.
    if (sequence == lastSequence || outputPosition >= outputLength)
        return;
    std::uint64_t copiedSequence = 0;
    if (!bridge.copyLatest(copied, copiedSequence))
        return; // only possible with a concurrent writer, which an offline render has not
    // Stores the sequence that came with the copy, which identifies the data actually held, not
    // the one loaded above.
    lastSequence = copiedSequence;
    ++publications;

    if (outputPosition < 0)
    {
        // Cleared each time, so the latest map before the start replaces earlier ones instead of
        // merging with them.
        std::fill(columnBeforeStart.begin(), columnBeforeStart.end(), 0.0f);
        for (int i = 0; i < analyzerPointCount; ++i)
        {
            auto& cell = columnBeforeStart[(size_t) rowOfDisplayPoint(i)];
            cell = std::max(cell, copied.reductionAmount[(size_t) i]);
        }
        return;
    }
    // Multiplies before dividing to keep the fraction: position 24000 of 48000 lands on column
    // plotWidth / 2.
    recordColumn(static_cast<int>(outputPosition * plotWidth / std::max<juce::int64>(outputLength, 1)), copied);
}

void ReductionReport::recordColumn(int column, const AnalyzerSnapshot& map)
{
    // Several publications in one column (a long render) show the deepest cut among them.
    if (!columnHasData[(size_t) column])
        for (int row = 0; row < mapHeight; ++row)
            cutMap[(size_t) (row * plotWidth + column)] = 0.0f;
    columnHasData[(size_t) column] = true;
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        auto& cell = cutMap[(size_t) (rowOfDisplayPoint(i) * plotWidth + column)];
        // Several display points can share a row; the deepest cut among them is kept.
        cell = std::max(cell, map.reductionAmount[(size_t) i]);
    }
}

void ReductionReport::addInput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    inputSpectrum.add(buffer, startSample, numSamples);
}

void ReductionReport::addOutput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    outputSpectrum.add(buffer, startSample, numSamples);
}

void ReductionReport::finish()
{
    // commit calls this again after an explicit finish, and by then cutMap has been moved out.
    if (finished)
        return;

    // A published map holds until the next publication.
    std::vector<float> held = columnBeforeStart;
    // With data in columns 3 and 7 only, columns 0 to 2 show the map from before the start, 4 to 6
    // repeat column 3, and the rest repeat column 7.
    for (int column = 0; column < plotWidth; ++column)
        for (int row = 0; row < mapHeight; ++row)
        {
            auto& cell = cutMap[(size_t) (row * plotWidth + column)];
            if (columnHasData[(size_t) column])
                held[(size_t) row] = cell;
            else
                cell = held[(size_t) row];
        }

    ReportContent content;
    content.title = title;
    content.durationSeconds = static_cast<double>(outputLength) / sampleRate;
    content.cutMap = std::move(cutMap);
    content.input = &inputSpectrum;
    content.output = &outputSpectrum;
    content.publications = publications;
    const auto image = drawReductionReport(content);

    auto stream = pending.openStream();
    juce::PNGImageFormat png;
    const bool written = png.writeImageToStream(image, *stream);
    stream->flush();
    const bool failed = !written || stream->getStatus().failed();
    // Closes the file before commit renames it; the status is read first because the stream is
    // gone afterwards.
    stream.reset();
    if (failed)
        throw processingError("cannot write report " + pending.target().getFullPathName() +
                              ": write failed (disk full?)");
    finished = true;
}

void ReductionReport::commit()
{
    finish();
    pending.commit();
}
} // namespace orvane::render
