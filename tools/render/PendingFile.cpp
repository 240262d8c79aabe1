#include "PendingFile.h"

#include "RenderOptions.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace orvane::render
{
namespace
{
// Paths the signal handler may unlink; plain char arrays because a handler may not allocate.
constexpr size_t cleanupPathLength = 4096;
std::array<std::array<char, cleanupPathLength>, maximumPendingFiles> cleanupPaths{};
std::mutex cleanupSlotsMutex; // between the threads that register; the handler only reads

extern "C" void removeTemporariesAndExit(int signalNumber)
{
    for (auto& path : cleanupPaths)
        if (path[0] != '\0')
            ::unlink(path.data());
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

int registerForCleanup(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> lock(cleanupSlotsMutex);
    for (int slot = 0; slot < maximumPendingFiles; ++slot)
    {
        auto& entry = cleanupPaths[(size_t) slot];
        if (entry[0] == '\0' && path.size() < cleanupPathLength)
        {
            std::memcpy(entry.data() + 1, path.c_str() + 1, path.size());
            // The first character last: the handler never sees a half-copied path.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            entry[0] = path[0];
            return slot;
        }
    }
    return -1;
}

void unregisterForCleanup(int slot)
{
    if (slot < 0)
        return;
    const std::lock_guard<std::mutex> lock(cleanupSlotsMutex);
    cleanupPaths[(size_t) slot][0] = '\0';
}

void checkWritableTarget(const juce::File& target)
{
    if (target.isDirectory())
        throw processingError("cannot write " + target.getFullPathName() + ": it is a folder");
    if (!target.getParentDirectory().isDirectory())
        throw processingError("cannot write " + target.getFullPathName() + ": folder " +
                              target.getParentDirectory().getFullPathName() + " does not exist");
}

// ".take_temp4711-3.wav" beside "take.wav": hidden, unique within this process and among
// processes, and made without the shared random generator (which is not thread-safe).
juce::File temporarySibling(const juce::File& target)
{
    static std::atomic<int> counter{0};
    const auto name = "." + target.getFileNameWithoutExtension() + "_temp" + juce::String((int) ::getpid()) + "-" +
                      juce::String(counter.fetch_add(1)) + target.getFileExtension();
    return target.getSiblingFile(name);
}

// Links the finished file under the target's name, which fails if that name exists, then
// removes the temporary name. Where the file system has no hard links, falls back to a check
// followed by a rename.
void moveWithoutReplacing(const juce::File& temporary, const juce::File& target)
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();
    if (::link(from.c_str(), to.c_str()) == 0)
    {
        ::unlink(from.c_str());
        return;
    }
    const int error = errno;
    if (error == EEXIST)
        throw processingError(target.getFullPathName() + " exists and was not replaced (--overwrite replaces it)");
    if (target.exists())
        throw processingError(target.getFullPathName() + " exists and was not replaced (--overwrite replaces it)");
    if (!temporary.moveFileTo(target))
        throw processingError("cannot write " + target.getFullPathName() + ": renaming the finished file failed (" +
                              juce::String(std::strerror(error)) + ")");
}
} // namespace

void installInterruptCleanup()
{
    std::signal(SIGINT, removeTemporariesAndExit);
    std::signal(SIGTERM, removeTemporariesAndExit);
    std::signal(SIGHUP, removeTemporariesAndExit);
}

PendingFile::PendingFile(const juce::File& target)
    : targetFile((checkWritableTarget(target), target)), temporary(target, temporarySibling(target))
{
    cleanupSlot = registerForCleanup(temporary.getFile());
}

PendingFile::~PendingFile()
{
    unregisterForCleanup(cleanupSlot);
}

std::unique_ptr<juce::FileOutputStream> PendingFile::openStream() const
{
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (!stream->openedOk())
        throw processingError("cannot write " + targetFile.getFullPathName() + ": " +
                              stream->getStatus().getErrorMessage());
    return stream;
}

void PendingFile::commit(bool replaceExisting)
{
    if (replaceExisting)
    {
        // rename() replaces the target in one step: at every moment the name holds a whole file.
        const auto from = temporary.getFile().getFullPathName().toStdString();
        if (::rename(from.c_str(), targetFile.getFullPathName().toRawUTF8()) != 0)
            throw processingError("cannot write " + targetFile.getFullPathName() +
                                  ": renaming the finished file failed (" + juce::String(std::strerror(errno)) + ")");
    }
    else
        moveWithoutReplacing(temporary.getFile(), targetFile);
    unregisterForCleanup(cleanupSlot);
    cleanupSlot = -1;
}
} // namespace orvane::render
