#pragma once

namespace kxtest
{

/**
    Makes the calling thread obey file permissions for its lifetime, as an ordinary
    user's process does: a root thread otherwise reads and writes past them (it keeps
    the capabilities that override them), so a test of an unwritable folder or an
    unreadable file would prove nothing when run as root. Capabilities are per thread,
    so other threads keep theirs; the thread's own are restored when the object goes.
    Does nothing for a user without those capabilities.
*/
class ScopedFilePermissionsObeyed
{
public:
    ScopedFilePermissionsObeyed();
    ~ScopedFilePermissionsObeyed();

    /** True when the thread now obeys file permissions. */
    bool isObeying() const noexcept   { return obeying; }

private:
    unsigned int savedEffective[2] {};
    bool restore = false, obeying = false;

    ScopedFilePermissionsObeyed (const ScopedFilePermissionsObeyed&) = delete;
    ScopedFilePermissionsObeyed& operator= (const ScopedFilePermissionsObeyed&) = delete;
};

} // namespace kxtest
