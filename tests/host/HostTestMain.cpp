#include <gtest/gtest.h>
#include <host/X11Support.h>
#include <support/TemporaryHome.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // HOME and XDG_CONFIG_HOME point at a fresh folder for the whole run, so the plug-in's
    // files (its snapshot store) never touch the real home.
    kxtest::TemporaryHome home;

    // As in kxhost: Xlib set up like a JUCE application's, then JUCE's message machinery.
    kxhost::initialiseXlibForHosting();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
