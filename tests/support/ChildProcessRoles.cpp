#include "ChildProcessRoles.h"

#include <map>

namespace kxtest
{

namespace
{
    const juce::String roleFlag ("--kx-child-role=");

    std::map<juce::String, ChildRole>& getRoles()
    {
        static std::map<juce::String, ChildRole> roles;
        return roles;
    }
}

ChildRoleRegistration::ChildRoleRegistration (const juce::String& name, ChildRole role)
{
    getRoles()[name] = std::move (role);
}

std::optional<int> runChildRoleIfRequested (int argc, char** argv)
{
    if (argc < 2 || ! juce::String (argv[1]).startsWith (roleFlag))
        return {};

    const auto name = juce::String (argv[1]).substring (roleFlag.length());
    const auto role = getRoles().find (name);

    if (role == getRoles().end())
        return 2;

    juce::StringArray arguments;

    for (int i = 2; i < argc; ++i)
        arguments.add (argv[i]);

    return role->second (arguments);
}

std::unique_ptr<juce::ChildProcess> startChildRole (const juce::String& name,
                                                    const juce::StringArray& arguments)
{
    juce::StringArray commandLine;
    commandLine.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    commandLine.add (roleFlag + name);
    commandLine.addArray (arguments);

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    return process;
}

} // namespace kxtest
