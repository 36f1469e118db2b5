#pragma once

#include <kx/core/InterProcessFileLock.h>

#include <memory>

namespace kxtest
{

/**
    Another process (this test binary in a helper role) holding a kx::InterProcessFileLock
    on a file, from the constructor until release() or the object goes, as another
    instance of the plug-in in another host would.
*/
class LockHeldElsewhere
{
public:
    /** Starts the helper and waits until it holds the lock (or has failed to). */
    LockHeldElsewhere (const juce::File& lockFile, kx::InterProcessFileLock::Mode);

    /** Releases the lock if still held. */
    ~LockHeldElsewhere();

    /** True once the helper holds the lock. */
    bool isHolding() const;

    /** Lets the helper release the lock and end; true when it ended well. */
    bool release();

    /** Ends the helper without letting it release anything, as a crash would. */
    bool kill();

private:
    juce::File folder, ready, releaseFile;
    std::unique_ptr<juce::ChildProcess> process;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (LockHeldElsewhere)
};

} // namespace kxtest
