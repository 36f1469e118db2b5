#include <gtest/gtest.h>
#include <host/X11Support.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{

/** Points HOME and XDG_CONFIG_HOME at a fresh folder for the whole run, so the plug-in's
    files (its snapshot store) never touch the real home, and puts them back after. */
class TemporaryHome
{
public:
    TemporaryHome()
    {
        remember ("HOME", oldHome);
        remember ("XDG_CONFIG_HOME", oldConfig);

        char pattern[] = "/tmp/kx-host-tests-XXXXXX";

        if (const char* made = mkdtemp (pattern))
        {
            folder = made;
            setenv ("HOME", folder.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        }
    }

    ~TemporaryHome()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfig);

        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }

private:
    struct Saved { bool wasSet = false; std::string value; };

    static void remember (const char* name, Saved& saved)
    {
        if (const char* value = std::getenv (name))
            saved = { true, value };
    }

    static void restore (const char* name, const Saved& saved)
    {
        if (saved.wasSet)
            setenv (name, saved.value.c_str(), 1);
        else
            unsetenv (name);
    }

    Saved oldHome, oldConfig;
    std::string folder;
};

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    TemporaryHome home;

    // As in kxhost: Xlib set up like a JUCE application's, then JUCE's message machinery.
    kxhost::initialiseXlibForHosting();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    return RUN_ALL_TESTS();
}
