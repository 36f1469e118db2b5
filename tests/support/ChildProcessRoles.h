#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace kxtest
{

/**
    Lets the Tests binary act as a helper process of its own tests (two processes
    sharing a file, for instance). A test file registers a named role with a static
    ChildRoleRegistration; startChildRole runs this binary again with
    "--kx-child-role=<name>" and the arguments, and main() runs the role instead of
    the tests. The child inherits the environment, so a temporary HOME too.
*/
using ChildRole = std::function<int (const juce::StringArray& arguments)>;

struct ChildRoleRegistration
{
    ChildRoleRegistration (const juce::String& name, ChildRole role);
};

/** Called by main() once JUCE is initialised: the role's exit code, or nothing when
    this process was not started as a child.
*/
std::optional<int> runChildRoleIfRequested (int argc, char** argv);

/** Starts this binary in the given role; null if it could not be started. */
std::unique_ptr<juce::ChildProcess> startChildRole (const juce::String& name,
                                                    const juce::StringArray& arguments);

/** Runs two children in the given role at once, each with its arguments followed by the
    path of `go`: both are started, then `go` is created so that they begin together.
    Records a test failure unless both start, finish within a minute and exit with 0.
*/
void runTwoChildRolesTogether (const juce::String& name, const juce::StringArray& firstArguments,
                               const juce::StringArray& secondArguments, const juce::File& go);

} // namespace kxtest
