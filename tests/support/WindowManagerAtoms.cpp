#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace kxtest
{

namespace
{
    // Never closed: the last client leaving would reset the server and its atoms.
    Display* atomsDisplay = nullptr;
}

void defineWindowManagerAtoms()
{
    // libX11 is reached as JUCE reaches it, at run time, so the tests link nothing more.
    auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    if (library == nullptr)
        return;

    using InitThreads = Status (*)();
    using OpenDisplay = Display* (*) (const char*);
    using InternAtoms = Status (*) (Display*, char**, int, Bool, Atom*);

    auto initThreads = reinterpret_cast<InitThreads> (dlsym (library, "XInitThreads"));
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    auto internAtoms = reinterpret_cast<InternAtoms> (dlsym (library, "XInternAtoms"));

    if (initThreads == nullptr || openDisplay == nullptr || internAtoms == nullptr)
        return;

    // As JUCE does before its first Xlib call: it must come before any other.
    initThreads();

    if (atomsDisplay == nullptr)
        atomsDisplay = openDisplay (nullptr);

    if (atomsDisplay == nullptr)
        return;

    char* names[] = { (char*) "WM_PROTOCOLS", (char*) "WM_TAKE_FOCUS", (char*) "WM_DELETE_WINDOW",
                      (char*) "_NET_WM_PING", (char*) "WM_CHANGE_STATE", (char*) "WM_STATE" };
    Atom atoms[sizeof (names) / sizeof (names[0])] {};

    internAtoms (atomsDisplay, names, (int) (sizeof (names) / sizeof (names[0])), False, atoms);
}

} // namespace kxtest
