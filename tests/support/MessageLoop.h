#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace kxtest
{

/** Message thread (the test's main thread). Delivers every message already queued,
    including those that the deliveries themselves post, and returns when none is left.
*/
void dispatchPendingMessages();

/** Message thread. Delivers messages until the condition holds or the time is up;
    returns the condition's last result.
*/
bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

} // namespace kxtest
