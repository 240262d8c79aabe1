/*
 * Decides whether the command line asks for a batch, the demo or a single file, and rejects
 * options that do not fit that form. checkCombinations settles the form first, records it in
 * options.batch, and then runs the checks for that form, stopping at the first conflict with a
 * usage error. The file system is consulted too, so the same arguments can mean a different form
 * once a folder exists.
 */
#include "RenderForms.h"

#include "AudioFiles.h"

namespace orvane::render
{
namespace
{
// Several inputs, an input folder, or -o naming a folder (existing, or written with a trailing
// slash) make a batch; anything else keeps the one-file form.
bool isBatchForm(const RenderOptions& options)
{
    if (options.inputPaths.size() > 1)
        return true;
    // The demo runs without an input file, so this has to come before inputPaths[0] is read.
    if (options.isDemo())
        return false;
    if (resolvePath(options.inputPaths[0]).isDirectory())
        return true;
    // The trailing slash lets a folder that does not exist yet be named: "out/" makes a batch,
    // while a missing "out" is taken as a file.
    return options.outputPath.isNotEmpty() &&
           (resolvePath(options.outputPath).isDirectory() || options.outputPath.endsWithChar('/'));
}

// Names come back in table order, and the caller reports the first. A jobs value of 0 counts as
// not given.
juce::StringArray batchOnlyOptionsGiven(const RenderOptions& options)
{
    juce::StringArray given;
    const std::pair<bool, const char*> batchOptions[] = {{options.recursive, "--recursive"},
                                                         {options.outputFormat.has_value(), "--format"},
                                                         {options.jobs > 0, "--jobs"},
                                                         {options.overwrite, "--overwrite"},
                                                         {options.skipExisting, "--skip-existing"},
                                                         {options.summaryPath.isNotEmpty(), "--summary"}};
    for (const auto& [isGiven, name] : batchOptions)
        if (isGiven)
            given.add(name);
    return given;
}

void checkBatchCombinations(const RenderOptions& options)
{
    if (options.outputPath.isEmpty())
        throw usageError("missing -o OUT_DIR: the folder to write the rendered files to (see --help)");
    const auto folder = resolvePath(options.outputPath);
    // A path that does not exist yet but ends in an audio extension is taken as a file name; an
    // existing folder called "takes.wav" is accepted.
    if (folder.existsAsFile() || (!folder.exists() && hasAudioFileExtension(folder)))
    {
        // Keeps the message short: three inputs a.wav, b.wav and c.wav read "a.wav, b.wav, ...".
        const auto inputs = options.inputPaths.size() > 2
                                ? options.inputPaths[0] + ", " + options.inputPaths[1] + ", ..."
                                : options.inputPaths.joinIntoString(", ");
        throw usageError("-o " + options.outputPath + " names a file, but " +
                         (options.inputPaths.size() > 1 ? "several inputs (" + inputs + ") are" : inputs + " is") +
                         " rendered into a folder; name a folder with -o");
    }
    for (const auto& [given, name] :
         {std::pair{options.tracePath.isNotEmpty(), "--trace"}, std::pair{options.reportPath.isNotEmpty(), "--report"},
          std::pair{options.resonancesPath.isNotEmpty(), "--resonances"},
          std::pair{options.outDirectory.isNotEmpty(), "--out-dir"}})
        if (given)
            throw usageError(juce::String(name) + " applies to the one-file form only, not to a batch");
    if (options.overwrite && options.skipExisting)
        throw usageError("--overwrite and --skip-existing cannot be combined: choose what happens to existing outputs");
    // Checked here only when --format fixes the kind of every output; without it there is no
    // single kind to test the depth against.
    if (options.outputFormat && options.bitDepth > 0 && !holdsBitDepth(*options.outputFormat, options.bitDepth))
        throw usageError(kindName(*options.outputFormat) + " output supports --bits " +
                         bitDepthsText(*options.outputFormat));
}

} // namespace

// Takes the options by non-const reference because it stores the chosen form in them.
void checkCombinations(RenderOptions& options)
{
    options.batch = isBatchForm(options);
    if (options.batch)
    {
        checkBatchCombinations(options);
        return;
    }
    const auto batchOnly = batchOnlyOptionsGiven(options);
    if (!batchOnly.isEmpty())
        throw usageError(batchOnly[0] + " applies to batch renders: several inputs, a folder, or -o naming a folder");
    // Handled before the missing -o check below, since the demo must not have an -o at all.
    if (options.isDemo())
    {
        if (options.outputPath.isNotEmpty())
            throw usageError("-o needs an input file (without one, the demo is written to --out-dir)");
        return;
    }
    if (options.outputPath.isEmpty())
        throw usageError("missing -o OUT: where to write the rendered file (see --help)");
    if (options.outDirectory.isNotEmpty())
        throw usageError("--out-dir applies to the demo only; name the output file with -o");
    // An extension that names no known kind yields no value and passes this check.
    const auto namedKind = kindForFileName(resolvePath(options.outputPath));
    if (namedKind && options.bitDepth > 0 && !holdsBitDepth(*namedKind, options.bitDepth))
        throw usageError(kindName(*namedKind) + " output supports --bits " + bitDepthsText(*namedKind));
}
} // namespace orvane::render
