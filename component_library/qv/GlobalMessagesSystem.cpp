#include <qv/GlobalMessagesSystem.h>

namespace qv
{

juce::SharedResourcePointer<GlobalMessagesSystem> globalMessagesSystem;

//==============================================================================
GlobalMessagesSystem::Listener::Listener()
{
    globalMessagesSystem->addListener (this);
}

GlobalMessagesSystem::Listener::~Listener()
{
    globalMessagesSystem->removeListener (this);
}

//==============================================================================
GlobalMessagesSystem::~GlobalMessagesSystem()
{
    // A delivery cannot outlive the bus: listeners run on the stack of handleAsyncUpdate.
    jassert (activeDeliveries == nullptr);
    cancelPendingUpdate();
}

void GlobalMessagesSystem::postMessage (int id)
{
    lastMessage.exchange (id);
    triggerAsyncUpdate();
}

void GlobalMessagesSystem::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void GlobalMessagesSystem::removeListener (Listener* listener)
{
    const auto position = listeners.indexOf (listener);

    if (position < 0)
        return;

    listeners.remove (position);

    // Deliveries walk downwards from the end. Removing an entry below a walk's position
    // shifts the listeners above it down by one; follow them, or the walk would call the
    // listener it has just called a second time.
    for (auto* delivery = activeDeliveries; delivery != nullptr; delivery = delivery->outer)
        if (position < delivery->index)
            --delivery->index;
}

void GlobalMessagesSystem::handleAsyncUpdate()
{
    Delivery delivery { listeners.size(), activeDeliveries };
    activeDeliveries = &delivery;

    for (;;)
    {
        if (delivery.index <= 0)
            break;

        --delivery.index;

        if (delivery.index >= listeners.size())
            delivery.index = listeners.size() - 1;

        if (delivery.index < 0)
            break;

        // Read afresh for every listener: a post made during this delivery reaches the
        // listeners not yet called.
        listeners.getUnchecked (delivery.index)->messageReceived (lastMessage.get());
    }

    activeDeliveries = delivery.outer;
}

} // namespace qv
