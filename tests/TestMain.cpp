#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/ChildProcessRoles.h"
#include "support/WindowManagerAtoms.h"

#if defined (__SANITIZE_THREAD__)
 #include <dlfcn.h>
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if defined (__SANITIZE_THREAD__)
    // ThreadSanitizer ignores what libX11 calls (tests/tsan.supp) and ends the run with an
    // error when such a library is unloaded, as JUCE does with libX11 at shutdown. Opened
    // here with RTLD_NODELETE, it stays until the process ends.
    dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
   #endif

    // The tests' X server has no window manager; desktop windows need its atoms.
    kxtest::defineWindowManagerAtoms();

    // Components, fonts and timers need JUCE's message machinery, as in a host.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Some tests start this binary again as a helper process.
    if (auto exitCode = kxtest::runChildRoleIfRequested (argc, argv))
        return *exitCode;

    return RUN_ALL_TESTS();
}
