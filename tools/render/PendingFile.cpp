#include "PendingFile.h"

#include "RenderOptions.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace orvane::render
{
namespace
{
// Paths to unlink when the run is interrupted.
constexpr size_t cleanupPathLength = 4096;
std::array<std::array<char, cleanupPathLength>, maximumPendingFiles> cleanupPaths{};
// Registering a temporary, creating it, and the clean-up after an interrupt all hold this lock, so
// an interrupt can never fall between a temporary coming into being and its registration, nor
// leave one made after the clean-up.
std::mutex cleanupMutex;

sigset_t interruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signalNumber);
    return set;
}

// Runs on a thread of its own; every other thread blocks the interrupts. Takes the lock for good,
// removes the registered temporaries and ends the process by the signal it got.
void removeTemporariesOnInterrupt(sigset_t set)
{
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) != 0)
        return;
    cleanupMutex.lock(); // never released: no temporary is made from here on
    for (auto& path : cleanupPaths)
        if (path[0] != '\0')
            ::unlink(path.data());
    std::signal(signalNumber, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signalNumber);
    std::_Exit(128 + signalNumber); // not reached: the default action ends the process
}

// Registers the temporary and creates it (empty), in one step under the lock. A file that cannot
// be created is left to openStream, which reports why.
int createRegistered(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> lock(cleanupMutex);
    int slot = -1;
    for (int candidate = 0; candidate < maximumPendingFiles && path.size() < cleanupPathLength; ++candidate)
        if (cleanupPaths[(size_t) candidate][0] == '\0')
        {
            std::memcpy(cleanupPaths[(size_t) candidate].data(), path.c_str(), path.size() + 1);
            slot = candidate;
            break;
        }
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor >= 0)
        ::close(descriptor);
    return slot;
}

void unregisterForCleanup(int slot)
{
    if (slot < 0)
        return;
    const std::lock_guard<std::mutex> lock(cleanupMutex);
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
    const sigset_t set = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // inherited by every thread started from here on
    std::thread(removeTemporariesOnInterrupt, set).detach();
}

PendingFile::PendingFile(const juce::File& target)
    : targetFile((checkWritableTarget(target), target)), temporary(target, temporarySibling(target))
{
    cleanupSlot = createRegistered(temporary.getFile());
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
