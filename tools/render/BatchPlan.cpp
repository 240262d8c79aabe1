/*
 * Turns the command line's inputs into a checked list of input and output pairs without writing
 * anything. planBatch resolves the arguments, expands folders through audioFilesIn, and passes
 * what it finds to addItem, which drops repeats and names the output. Once the list is complete,
 * refuseClashes compares its paths with each other, and handleExistingOutputs then marks or
 * refuses outputs that are already on disk. That order matters: a clash is an error even for an
 * item that --skip-existing would leave alone.
 */
#include "BatchPlan.h"

#include "AudioFiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace orvane::render
{
namespace
{
namespace fs = std::filesystem;

bool isHidden(const fs::path& path)
{
    return path.filename().string().rfind('.', 0) == 0;
}

// Relative paths of the audio files in `folder`, sorted; subfolders only when recursive. Links to
// folders are not followed, so a link cannot lead the scan round in a circle.
std::vector<juce::String> audioFilesIn(const juce::File& folder, const juce::File& outputFolder, bool recursive)
{
    const fs::path root = folder.getFullPathName().toStdString();
    std::vector<juce::String> found;
    std::error_code error;
    fs::recursive_directory_iterator entry(root, error), end;
    if (error)
        throw processingError("cannot read folder " + folder.getFullPathName() + ": " + juce::String(error.message()));
    for (; entry != end; entry.increment(error))
    {
        if (error)
            throw processingError("cannot read folder " + folder.getFullPathName() + ": " +
                                  juce::String(error.message()));
        const auto& path = entry->path();
        // is_directory looks through a link, so a linked folder lands in this branch and is passed
        // over as a file; the iterator itself does not descend into it by default.
        const bool isFolder = entry->is_directory(error);
        if (isFolder)
        {
            // Cancels the descent into this one entry; the scan goes on with its siblings. Leaving
            // out the output folder keeps earlier results from becoming inputs when it lies inside
            // the scanned folder.
            if (!recursive || isHidden(path) || isSameFile(juce::File(path.string()), outputFolder))
                entry.disable_recursion_pending();
            continue;
        }
        const juce::File file(path.string());
        // The relative path is written with forward slashes on any platform, which outputName
        // relies on when it looks for the last '/'.
        if (!isHidden(path) && entry->is_regular_file(error) && hasAudioFileExtension(file))
            found.push_back(juce::String(path.lexically_relative(root).generic_string()));
    }
    // Directory iteration has no defined order, so sorting makes the batch order repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// The output's relative name: the input's, with the extension of --format when that format
// is not the one the input's extension names.
juce::String outputName(const juce::String& relativeInput, const RenderOptions& options)
{
    if (!options.outputFormat)
        return relativeInput;
    // Kinds are compared rather than extensions, so kick.aif stays kick.aif under --format aiff.
    // The leading slash only makes the path absolute for juce::File.
    const auto inputKind = kindForFileName(juce::File("/" + relativeInput));
    if (inputKind == options.outputFormat)
        return relativeInput;
    const auto slash = relativeInput.lastIndexOfChar('/');
    const auto fileName = relativeInput.substring(slash + 1);
    // For drums/kick.wav and FLAC, the slash is at 5 and the dot at 4 within kick.wav, giving
    // drums/kick.flac. Without a slash the index is -1 and the folder part comes out empty. A dot
    // at position 0 belongs to the name and is not cut off.
    const auto dot = fileName.lastIndexOfChar('.');
    const auto stem = dot > 0 ? fileName.substring(0, dot) : fileName;
    return relativeInput.substring(0, slash + 1) + stem + kindExtension(*options.outputFormat);
}

// Adds a file unless it is already in the batch (named twice, or through two folders).
void addItem(BatchPlan& plan, std::set<std::string>& inputsSeen, const juce::String& name, const juce::File& input,
             const juce::String& relativeOutput, const RenderOptions& options)
{
    // weakly_canonical resolves links and ".." in the part of the path that exists and accepts a
    // missing rest, so an input that is not there still enters the plan. The first mention of a
    // file decides its name and output.
    if (inputsSeen.insert(fs::weakly_canonical(input.getFullPathName().toStdString()).string()).second)
        plan.items.push_back({name, input, plan.outputFolder.getChildFile(outputName(relativeOutput, options))});
}

void refuseClashes(const BatchPlan& plan, const RenderOptions& options)
{
    // Keyed by resolved output path. The pointers refer into plan.items, which must not change
    // while the map is in use. Two inputs meet here when a/kick.wav and b/kick.wav are both named,
    // or when kick.wav and kick.aif both become kick.flac.
    std::map<std::string, const BatchItem*> byOutput;
    for (const auto& item : plan.items)
    {
        const auto key = fs::weakly_canonical(item.output.getFullPathName().toStdString()).string();
        const auto [existing, inserted] = byOutput.emplace(key, &item);
        if (!inserted)
            throw usageError(existing->second->name + " and " + item.name + " would both be written to " +
                             item.output.getFullPathName() + "; render them into separate folders");
    }
    for (const auto& item : plan.items)
    {
        // The map lookup finds an input that is the output of any item in the batch, not just its
        // own. The isSameFile test adds the item's own pair, which catches a hard link whose two
        // paths differ.
        const auto key = fs::weakly_canonical(item.input.getFullPathName().toStdString()).string();
        const auto clash = byOutput.find(key);
        if (clash != byOutput.end() ||
            (item.input.exists() && item.output.exists() && isSameFile(item.input, item.output)))
            throw usageError("the output of " + (clash != byOutput.end() ? clash->second->name : item.name) +
                             " would replace the input " + item.name + "; choose another output folder");
    }
    // An empty path means the option was not given.
    const auto refuseAsOutput = [&](const juce::String& path, const juce::String& role)
    {
        if (path.isEmpty())
            return;
        const auto file = resolvePath(path);
        for (const auto& item : plan.items)
            if (isSameFile(file, item.output))
                throw usageError("the output of " + item.name + " would replace the " + role + " " +
                                 file.getFullPathName() + "; choose another output folder");
    };
    refuseAsOutput(options.sidechainPath, "sidechain key");
    refuseAsOutput(options.summaryPath, "summary");
    if (options.summaryPath.isNotEmpty())
        for (const auto& item : plan.items)
            if (isSameFile(resolvePath(options.summaryPath), item.input))
                throw usageError("--summary " + options.summaryPath + " names the input " + item.name);
}

void handleExistingOutputs(BatchPlan& plan, const RenderOptions& options)
{
    juce::StringArray existing;
    for (auto& item : plan.items)
        if (item.output.exists())
        {
            existing.add(item.output.getFullPathName());
            // Without --skip-existing the flag stays false and the item is rendered over the old
            // file, provided --overwrite lets the batch continue. plan.skipped has to match the
            // number of flags set, because renderBatch subtracts it to learn how many files to
            // wait for.
            item.skip = options.skipExisting;
            plan.skipped += item.skip ? 1 : 0;
        }
    if (existing.isEmpty() || options.overwrite || options.skipExisting)
        return;
    throw usageError(existing[0] + (existing.size() > 1 ? " and " + juce::String(existing.size() - 1) + " more" : "") +
                     " already exist" + (existing.size() > 1 ? "" : "s") +
                     "; give --overwrite to replace existing outputs or --skip-existing to keep them");
}
} // namespace

BatchPlan planBatch(const RenderOptions& options)
{
    BatchPlan plan;
    // Set before the loop, because addItem builds output paths from it.
    plan.outputFolder = resolvePath(options.outputPath);
    std::set<std::string> inputsSeen;
    for (const auto& argument : options.inputPaths)
    {
        const auto input = resolvePath(argument);
        if (!input.isDirectory())
        {
            // A file named directly loses its folder in the output: x/kick.wav goes to kick.wav in
            // the output folder. It is not tested for its extension or existence here.
            addItem(plan, inputsSeen, argument, input, input.getFileName(), options);
            continue;
        }
        // "takes" and "takes/" both show as takes/kick.wav; the root folder "/" leaves an empty
        // prefix and adds no slash.
        const auto prefix = argument.trimCharactersAtEnd("/");
        const auto files = audioFilesIn(input, plan.outputFolder, options.recursive);
        for (const auto& relative : files)
            addItem(plan, inputsSeen, (prefix.isEmpty() ? "" : prefix + "/") + relative, input.getChildFile(relative),
                    relative, options);
    }
    if (plan.items.empty())
        throw usageError("no WAV, AIFF or FLAC files in " + options.inputPaths.joinIntoString(", ") +
                         (options.recursive ? "" : " (--recursive takes subfolders too)"));
    refuseClashes(plan, options);
    handleExistingOutputs(plan, options);
    return plan;
}
} // namespace orvane::render
