#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/ChildProcessRoles.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Components, fonts and timers need JUCE's message machinery, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Some tests start this binary again as a helper process.
    if (auto exitCode = kxtest::runChildRoleIfRequested (argc, argv))
        return *exitCode;

    return RUN_ALL_TESTS();
}
