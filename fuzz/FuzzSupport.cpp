/*
 * Gives each fuzz target its process setup, seed export, input splitting and failure exit. The
 * first initialise() call redirects HOME to a scratch folder before it starts JUCE, and later
 * calls return that same folder. Seed problems end with std::exit, which still runs static
 * destructors and so removes the scratch home, while fail() aborts and leaves it on disk.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orvane::fuzz
{
namespace
{
// Removed when the process ends normally (a crash leaves it, like a killed test's home).
struct ScratchHome
{
    ScratchHome()
    {
        const char* base = std::getenv("ORVANE_FUZZ_TMP");
        const auto root = base != nullptr && *base != 0 ? juce::File(juce::String::fromUTF8(base))
                                                        : juce::File::getSpecialLocation(juce::File::tempDirectory);
        const auto homes = root.getChildFile("fuzz-homes");
        homes.createDirectory();
        // A crashed run can leave a folder behind and its process id can come round again, so an
        // existing name gets a number added instead of being reused.
        folder = homes.getNonexistentChildFile("home-" + juce::String((int) getpid()), "", false);
        // HOME decides every user folder JUCE hands out; XDG_* could still point elsewhere.
        ready = folder.createDirectory().wasOk() && setenv("HOME", folder.getFullPathName().toRawUTF8(), 1) == 0 &&
                unsetenv("XDG_CONFIG_HOME") == 0 && unsetenv("XDG_DATA_HOME") == 0 && unsetenv("XDG_CACHE_HOME") == 0;
    }

    ~ScratchHome() { folder.deleteRecursively(); }

    juce::File folder;
    bool ready = false;
};
} // namespace

const juce::File& initialise()
{
    static ScratchHome home;
    if (!home.ready)
    {
        std::fprintf(stderr, "cannot make a scratch home folder at %s\n", home.folder.getFullPathName().toRawUTF8());
        std::abort();
    }
    // Never destroyed: libFuzzer may end the process from any thread, and JUCE must stay up until then.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juceInitialiser);
    return home.folder;
}

void writeSeedsIfAsked(const std::function<void(const juce::File&)>& write)
{
    const char* target = std::getenv("ORVANE_FUZZ_SEEDS");
    if (target == nullptr || *target == 0)
        return;
    // A relative target resolves against the working directory; an absolute one is taken as it
    // stands.
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(target)));
    if (folder.createDirectory().failed())
    {
        std::fprintf(stderr, "cannot create the seed folder %s\n", target);
        std::exit(1);
    }
    write(folder);
    std::exit(0);
}

// The separator must not be empty, because a match advances the scan by its length. With
// "\n=====\n" (7 bytes), the 9-byte input "a\n=====\nb" matches at i = 1, giving "a"; i and start
// become 8, the loop ends as 8 + 7 > 9, and the tail gives "b".
std::vector<juce::MemoryBlock> splitInput(const std::uint8_t* data, std::size_t size, const char* separator)
{
    std::vector<juce::MemoryBlock> parts;
    const auto separatorBytes = std::strlen(separator);
    std::size_t start = 0;
    for (std::size_t i = 0; i + separatorBytes <= size;)
    {
        if (std::memcmp(data + i, separator, separatorBytes) == 0)
        {
            parts.emplace_back(data + start, i - start);
            i += separatorBytes;
            start = i;
        }
        else
        {
            ++i;
        }
    }
    // The tail is added even when it is empty, so callers can read parts[0] without checking.
    parts.emplace_back(data + start, size - start);
    return parts;
}

void writeSeed(const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    if (!folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize()))
    {
        std::fprintf(stderr, "cannot write seed %s\n", name.toRawUTF8());
        std::exit(1);
    }
}

void fail(const char* what, const juce::String& detail)
{
    std::fprintf(stderr, "\n==ORVANE FUZZ FAILURE== %s %s\n", what, detail.toRawUTF8());
    std::fflush(stderr);
    std::abort();
}
} // namespace orvane::fuzz
