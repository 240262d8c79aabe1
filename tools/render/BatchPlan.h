#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvane::render
{
// One file of a batch.
struct BatchItem
{
    juce::String name; // as messages and the summary show it: the argument, or folder/relative/path
    juce::File input;
    juce::File output;
    bool skip = false; // --skip-existing found the output already there
};

struct BatchPlan
{
    juce::File outputFolder;
    std::vector<BatchItem> items; // in the order given, each folder's files sorted by path
    int skipped = 0;
};

// Gathers the inputs (files as given; a folder's WAV, AIFF and FLAC files, its subfolders' too
// with --recursive, never hidden files or anything inside the output folder), names each output
// after its input in the output folder (mirroring subfolders, with the --format extension when
// the format changes), and refuses, before anything is written, a batch that would write over
// one of its own inputs, write two files to one name, or replace existing outputs without
// --overwrite or --skip-existing. Creates nothing.
BatchPlan planBatch(const RenderOptions& options);
} // namespace orvane::render
