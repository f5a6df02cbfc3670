#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    plinkton::test::isolateUserFolders();
    ::testing::InitGoogleTest (&argc, argv);

    // The main thread is the message thread, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
