/*
 * Makes the calling thread obey file permissions by clearing three capabilities from its effective
 * set with raw capget/capset syscalls. The constructor saves the effective words, and the
 * destructor writes them back only when the clearing succeeded.
 */
#include "FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kxtest
{

namespace
{
    // All three capability numbers are below 32, so they all lie in the first data word.
    constexpr unsigned int overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

    bool getCapabilities (__user_cap_data_struct (&data)[2])
    {
        // Pid 0 names the calling thread.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall (SYS_capget, &header, data) == 0;
    }

    bool setCapabilities (__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall (SYS_capset, &header, data) == 0;
    }
}

ScopedFilePermissionsObeyed::ScopedFilePermissionsObeyed()
{
    __user_cap_data_struct data[2] {};

    if (! getCapabilities (data))
        return;

    savedEffective[0] = data[0].effective;
    savedEffective[1] = data[1].effective;

    // When none of the three is effective, the thread already obeys, and there is nothing to
    // restore.
    if ((data[0].effective & overrides) == 0)
    {
        obeying = true;
        return;
    }

    data[0].effective &= ~overrides;
    // A failed capset leaves both flags false, so the destructor touches nothing.
    restore = obeying = setCapabilities (data);
}

ScopedFilePermissionsObeyed::~ScopedFilePermissionsObeyed()
{
    __user_cap_data_struct data[2] {};

    if (! restore || ! getCapabilities (data))
        return;

    // Both saved words are written back, putting the cleared bits in place again.
    data[0].effective = savedEffective[0];
    data[1].effective = savedEffective[1];
    setCapabilities (data);
}

} // namespace kxtest
