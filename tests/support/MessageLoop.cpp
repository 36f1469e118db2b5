#include "MessageLoop.h"

namespace juce
{
    // JUCE's own loop step (juce_linux_Messaging.cpp); the public loop functions need
    // modal loops, which the product builds without.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kxtest
{

void dispatchPendingMessages()
{
    JUCE_ASSERT_MESSAGE_THREAD

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {}
}

bool dispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        dispatchPendingMessages();

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (1);
    }
}

} // namespace kxtest
