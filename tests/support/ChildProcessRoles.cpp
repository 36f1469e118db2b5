/*
 * Lets the test binary run as its own helper process. Static registrations fill a name-keyed map
 * of roles; in a child, runChildRoleIfRequested finds the role named by argv[1] and runs it. In
 * the parent, startChildRole builds that command line, and runTwoChildRolesTogether starts two
 * children and releases them with a go file. The two sides share only the flag text.
 */
#include "ChildProcessRoles.h"

#include <gtest/gtest.h>

#include <map>

namespace kxtest
{

namespace
{
    const juce::String roleFlag ("--kx-child-role=");

    std::map<juce::String, ChildRole>& getRoles()
    {
        // A function-local static is built on first use, so static registrations in other files
        // find it ready whatever their initialisation order. A second registration of the same
        // name replaces the first.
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
    // The flag must be the first argument; anywhere else, this process runs the tests.
    if (argc < 2 || ! juce::String (argv[1]).startsWith (roleFlag))
        return {};

    const auto name = juce::String (argv[1]).substring (roleFlag.length());
    const auto role = getRoles().find (name);

    // Exit code 2 marks an unknown role, as for "--kx-child-role=nope".
    if (role == getRoles().end())
        return 2;

    juce::StringArray arguments;

    // The remaining arguments keep their order: "Tests --kx-child-role=x a b" gives the role {"a",
    // "b"}.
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

void runTwoChildRolesTogether (const juce::String& name, const juce::StringArray& firstArguments,
                               const juce::StringArray& secondArguments, const juce::File& go)
{
    const auto withGo = [&] (juce::StringArray arguments)
    {
        arguments.add (go.getFullPathName());
        return arguments;
    };

    const auto first = startChildRole (name, withGo (firstArguments));
    const auto second = startChildRole (name, withGo (secondArguments));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The go file appears only after both children are running, so neither can begin before the
    // other exists. A failed ASSERT_NE above returns before this line, leaving go uncreated.
    ASSERT_TRUE (go.create());

    for (auto* child : { first.get(), second.get() })
    {
        // The output is read first so that it can be attached to either failure below.
        const auto output = child->readAllProcessOutput();
        ASSERT_TRUE (child->waitForProcessToFinish (60000)) << output;
        EXPECT_EQ (child->getExitCode(), 0u) << output;
    }
}

} // namespace kxtest
