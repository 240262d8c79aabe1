#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE is initialised once for the whole run; processors and editors need the message manager.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
