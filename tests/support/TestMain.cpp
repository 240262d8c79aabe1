#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#if JUCE_WINDOWS
// Windows keeps application data under the user's profile whatever HOME says: there the tests
// use the machine's own (a CI runner's).
#include <process.h>
namespace
{
int getpid()
{
    return _getpid();
}

int setenv(const char* name, const char* value, int)
{
    return _putenv_s(name, value);
}
} // namespace
#else
#include <unistd.h>
#endif

namespace
{
// Editors read and write the user's settings and presets under the home folder, and so do the
// tools the tests run. Each test process gets its own empty home, removed at exit, so no test
// touches the real one or sees what another test left behind.
struct ScratchHome
{
    ScratchHome()
    {
        const char* testTmp = std::getenv("ORVANE_TEST_TMP");
        const auto root =
            testTmp != nullptr ? juce::File(testTmp) : juce::File::getSpecialLocation(juce::File::tempDirectory);
        // Gathered in one folder: a test process that is killed (some tests kill their own
        // children on purpose) leaves its empty home behind.
        const auto homes = root.getChildFile("homes");
        homes.createDirectory();
        folder = homes.getNonexistentChildFile("home-" + juce::String((int) getpid()), "", false);
        ready = folder.createDirectory().wasOk() && setenv("HOME", folder.getFullPathName().toRawUTF8(), 1) == 0;
    }

    ~ScratchHome() { folder.deleteRecursively(); }

    juce::File folder;
    bool ready = false;
};
} // namespace

// JUCE is initialised once for the whole run; processors and editors need the message manager.
int main(int argc, char** argv)
{
    ScratchHome home;
    if (!home.ready)
    {
        std::fprintf(stderr, "cannot make a scratch home folder at %s\n", home.folder.getFullPathName().toRawUTF8());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
