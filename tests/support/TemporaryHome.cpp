#include "TemporaryHome.h"

#include <cstdlib>
#include <unistd.h>

namespace kxtest
{

TemporaryHome::TemporaryHome()
    // ctest runs tests in parallel processes: the name must be unique across them,
    // not just unused at the moment of asking.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kx-home-" + juce::String ((int) ::getpid())
                                 + "-" + juce::Uuid().toString()))
{
    folder.createDirectory();

    for (auto* name : { "HOME", "XDG_CONFIG_HOME" })
    {
        const auto* value = std::getenv (name);
        saved.push_back ({ name, value != nullptr, value != nullptr ? value : "" });
    }

    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    for (auto& variable : saved)
    {
        if (variable.wasSet)
            ::setenv (variable.name, variable.value.c_str(), 1);
        else
            ::unsetenv (variable.name);
    }

    folder.deleteRecursively();
}

} // namespace kxtest
