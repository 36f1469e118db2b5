#pragma once

#include <juce_events/juce_events.h>

namespace qv
{

//==============================================================================
/**
    A process-wide bus that carries one integer id at a time from the controls that change
    a setting to the components that must react to it.

    A post stores the id and asks for an asynchronous delivery; on the message thread the
    bus then hands the id posted last to every registered listener, from the one registered
    last to the one registered first. Posts made before a pending delivery runs coalesce:
    the listeners hear only the last id, once.

    There is one bus per loaded library, qv::globalMessagesSystem, shared by every plug-in
    instance in the process; a juce::SharedResourcePointer<GlobalMessagesSystem> anywhere
    in the library reaches the same object.
*/
class GlobalMessagesSystem : public juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Receives the bus's messages. Registers itself with the shared bus when constructed
        and removes itself when destroyed; both must happen on the message thread.
    */
    class Listener
    {
    public:
        Listener();
        virtual ~Listener();

        /** Called on the message thread with the id posted last. */
        virtual void messageReceived (int id) = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    //==============================================================================
    GlobalMessagesSystem() = default;
    ~GlobalMessagesSystem() override;

    /** Stores the id and schedules a delivery on the message thread. Callable from any
        thread, but not from the audio thread: posting may block.
    */
    void postMessage (int id);

    /** Appends a listener. Does nothing for null or for one already registered.
        Message thread only.
    */
    void addListener (Listener* listener);

    /** Removes a listener, keeping the order of the others. Does nothing for one that is
        not registered. Safe during a delivery: the removed listener is not called later in
        it, and no other listener is called twice. Message thread only.
    */
    void removeListener (Listener* listener);

    /** Delivers the id posted last to every listener, from the last registered to the
        first. A listener added during a delivery is not called in it.
    */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    // One delivery in progress: the index of the next listener to call. Deliveries can
    // nest (a listener may pump the message loop), so they form a chain.
    struct Delivery
    {
        int index;
        Delivery* outer;
    };

    juce::Array<Listener*> listeners;
    juce::Atomic<int> lastMessage { 0 };
    Delivery* activeDeliveries = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalMessagesSystem)
};

//==============================================================================
/** The library's shared bus, alive from library load to unload. Posters call
    qv::globalMessagesSystem->postMessage (id).
*/
extern juce::SharedResourcePointer<GlobalMessagesSystem> globalMessagesSystem;

} // namespace qv
