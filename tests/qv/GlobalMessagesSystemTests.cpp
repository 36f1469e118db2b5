/*
 * Tests the shared qv message bus: delivery order, when delivery happens, and what happens when
 * listeners change during a delivery. The tests rely on a RecordingListener joining the bus when
 * it is built and leaving when it is destroyed. Each listener appends to a shared CallLog, and the
 * tests compare whole logs. deliverPending drives the message loop until the bus has nothing left,
 * so any delivery happens only inside it.
 */
#include <gtest/gtest.h>

#include <qv/GlobalMessageId.h>
#include <qv/GlobalMessagesSystem.h>

#include "support/CaseName.h"
#include "support/MessageLoop.h"

#include <functional>

namespace
{

// One heard message. Equality compares all three fields, so comparing logs checks the order, the
// ids and the thread in one step.
struct Call
{
    juce::String listener;
    int id;
    bool onMessageThread;

    bool operator== (const Call& other) const
    {
        return listener == other.listener && id == other.id && onMessageThread == other.onMessageThread;
    }
};

// Lets gtest print a failing log readably. It adds a note only for calls that were made off the
// message thread.
std::ostream& operator<< (std::ostream& os, const Call& call)
{
    return os << call.listener << ":" << call.id << (call.onMessageThread ? "" : " (off the message thread)");
}

using CallLog = std::vector<Call>;

/** Logs every message it hears; can run an extra action while hearing one. */
class RecordingListener : public qv::GlobalMessagesSystem::Listener
{
public:
    // The log is held by reference, so it must outlive the listener. Fixtures and tests declare
    // the log before their listeners.
    RecordingListener (juce::String listenerName, CallLog& logToUse)
        : name (std::move (listenerName)), log (logToUse) {}

    void messageReceived (int id) override
    {
        log.push_back ({ name, id, juce::MessageManager::getInstance()->isThisTheMessageThread() });

        // A copy, as the action may destroy this listener.
        if (auto action = onMessage)
            action();
    }

    juce::String name;
    CallLog& log;
    // Runs after the call is logged. Tests set it to change the bus while a delivery is under way.
    std::function<void()> onMessage;
};

// Runs the message loop until the bus has nothing pending.
void deliverPending()
{
    kxtest::dispatchMessagesUntil ([] { return ! qv::globalMessagesSystem->isUpdatePending(); }, 2000);
    // One more pass after the bus reports idle flushes any other messages already queued on the
    // loop.
    kxtest::dispatchPendingMessages();
}

class GlobalMessagesSystemTest : public ::testing::Test
{
protected:
    // Drains deliveries left by earlier tests so they don't show up in this test's log.
    void SetUp() override { deliverPending(); }

    CallLog log;
};

} // namespace

TEST_F (GlobalMessagesSystemTest, LastRegisteredHearsFirst)
{
    RecordingListener a ("A", log), b ("B", log), c ("C", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::tiltChanged);
    deliverPending();

    // A, B and C are registered in that order, so reversed order means the most recent listener is
    // called first.
    EXPECT_EQ (log, (CallLog { { "C", 5, true }, { "B", 5, true }, { "A", 5, true } }));
}

TEST_F (GlobalMessagesSystemTest, DeliveryIsAsynchronous)
{
    RecordingListener a ("A", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::rangeChanged);
    // Nothing is logged straight after the post, which shows that postMessage never calls
    // listeners itself.
    EXPECT_TRUE (log.empty());

    deliverPending();
    EXPECT_EQ (log, (CallLog { { "A", 3, true } }));
}

TEST_F (GlobalMessagesSystemTest, PostsBeforeDeliveryCoalesceToTheLastId)
{
    RecordingListener a ("A", log), b ("B", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::decayTimeChanged);
    qv::globalMessagesSystem->postMessage (GlobalMessageId::tiltChanged);
    deliverPending();

    // Both posts land before any delivery. Each listener then hears once, with the second id only.
    EXPECT_EQ (log, (CallLog { { "B", 5, true }, { "A", 5, true } }));
}

TEST_F (GlobalMessagesSystemTest, SameIdTwiceIsOneDelivery)
{
    RecordingListener a ("A", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    deliverPending();

    EXPECT_EQ (log, (CallLog { { "A", 6, true } }));
}

TEST_F (GlobalMessagesSystemTest, SeparateDeliveriesEachArrive)
{
    RecordingListener a ("A", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::holdTimeChanged);
    deliverPending();
    qv::globalMessagesSystem->postMessage (GlobalMessageId::channelLayoutChanged);
    deliverPending();

    // Draining between the two posts keeps them apart, so both ids arrive in posting order.
    EXPECT_EQ (log, (CallLog { { "A", 2, true }, { "A", 0, true } }));
}

TEST_F (GlobalMessagesSystemTest, NullAndDuplicateRegistrationsChangeNothing)
{
    RecordingListener a ("A", log);

    // The listener is already registered, so this second add must not make it hear twice. The null
    // add and null remove must be ignored.
    qv::globalMessagesSystem->addListener (nullptr);
    qv::globalMessagesSystem->addListener (&a);
    qv::globalMessagesSystem->removeListener (nullptr);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::fftOrderChanged);
    deliverPending();

    EXPECT_EQ (log, (CallLog { { "A", 4, true } }));
}

TEST_F (GlobalMessagesSystemTest, ListenerDestroyedBeforeDeliveryIsNotCalled)
{
    RecordingListener a ("A", log);
    auto b = std::make_unique<RecordingListener> ("B", log);

    qv::globalMessagesSystem->postMessage (GlobalMessageId::rangeChanged);
    // B is destroyed after the post but before delivery. Leaving the bus on destruction is what
    // keeps the bus from calling it.
    b.reset();
    deliverPending();

    EXPECT_EQ (log, (CallLog { { "A", 3, true } }));
}

TEST_F (GlobalMessagesSystemTest, RemovedListenerCanRegisterAgainAtTheEnd)
{
    RecordingListener a ("A", log), b ("B", log);

    // Removing and adding again moves A to the end of the list. A then counts as the newest
    // listener and hears first.
    qv::globalMessagesSystem->removeListener (&a);
    qv::globalMessagesSystem->addListener (&a);
    qv::globalMessagesSystem->postMessage (GlobalMessageId::tiltChanged);
    deliverPending();

    EXPECT_EQ (log, (CallLog { { "A", 5, true }, { "B", 5, true } }));
}

//==============================================================================
// Listeners that change the list while they are being called.
namespace
{

struct ChangeDuringDeliveryCase
{
    const char* name;
    int actor;                // index (in registration order A..D) of the listener that acts
    int removed;              // index of the listener it removes
    bool destroy;             // destroy the removed listener rather than only unregister it
    CallLog expected;
};

// gtest uses this to name the case in failure output.
void PrintTo (const ChangeDuringDeliveryCase& c, std::ostream* os) { *os << c.name; }

class ChangeDuringDeliveryTest : public ::testing::TestWithParam<ChangeDuringDeliveryCase>
{
protected:
    void SetUp() override { deliverPending(); }
};

} // namespace

TEST_P (ChangeDuringDeliveryTest, EveryRemainingListenerIsCalledOnce)
{
    const auto& param = GetParam();
    CallLog log;
    std::vector<std::unique_ptr<RecordingListener>> listeners;

    for (auto name : { "A", "B", "C", "D" })
        listeners.push_back (std::make_unique<RecordingListener> (name, log));

    // Makes the actor act only once, even if it were called again.
    bool acted = false;

    // Runs inside the actor's messageReceived: when the actor destroys itself, nothing of it
    // may be touched afterwards, so this lambda only uses what it captured.
    listeners[(size_t) param.actor]->onMessage = [&listeners, &acted, param]
    {
        if (std::exchange (acted, true))
            return;

        // A reference into the vector. reset leaves an empty slot, so the other indices stay valid
        // and the cleanup loop skips it.
        auto& target = listeners[(size_t) param.removed];

        if (param.destroy)
            target.reset();
        else
            qv::globalMessagesSystem->removeListener (target.get());
    };

    qv::globalMessagesSystem->postMessage (GlobalMessageId::decayTimeChanged);
    deliverPending();

    // Listeners are called from D down to A. For example, in RemovesOneNotYetCalled, D removes B
    // before B's turn, so the log is D, C, A. In RemovesOneAlreadyCalled, B removes D after D has
    // already run, so all four calls appear.
    EXPECT_EQ (log, param.expected);

    // Unregisters the survivors before the vector destroys them.
    for (auto& l : listeners)
        if (l != nullptr)
            qv::globalMessagesSystem->removeListener (l.get());
}

INSTANTIATE_TEST_SUITE_P (
    GlobalMessagesSystem, ChangeDuringDeliveryTest,
    ::testing::Values (
        ChangeDuringDeliveryCase { "RemovesItself", 2, 2, false, { { "D", 1, true }, { "C", 1, true }, { "B", 1, true }, { "A", 1, true } } },
        ChangeDuringDeliveryCase { "DestroysItself", 2, 2, true, { { "D", 1, true }, { "C", 1, true }, { "B", 1, true }, { "A", 1, true } } },
        ChangeDuringDeliveryCase { "RemovesOneNotYetCalled", 3, 1, false, { { "D", 1, true }, { "C", 1, true }, { "A", 1, true } } },
        ChangeDuringDeliveryCase { "DestroysOneNotYetCalled", 3, 0, true, { { "D", 1, true }, { "C", 1, true }, { "B", 1, true } } },
        ChangeDuringDeliveryCase { "RemovesOneAlreadyCalled", 1, 3, false, { { "D", 1, true }, { "C", 1, true }, { "B", 1, true }, { "A", 1, true } } },
        ChangeDuringDeliveryCase { "FirstRemovesLast", 0, 3, true, { { "D", 1, true }, { "C", 1, true }, { "B", 1, true }, { "A", 1, true } } }),
    kxtest::caseName<ChangeDuringDeliveryCase>);

TEST_F (GlobalMessagesSystemTest, ListenerAddedDuringDeliveryWaitsForTheNext)
{
    RecordingListener a ("A", log);
    std::unique_ptr<RecordingListener> late;

    // Late is created inside A's call. It must not hear this delivery, but as the newest listener
    // it hears the next one first.
    a.onMessage = [&]
    {
        if (late == nullptr)
            late = std::make_unique<RecordingListener> ("Late", log);
    };

    qv::globalMessagesSystem->postMessage (GlobalMessageId::holdTimeChanged);
    deliverPending();
    EXPECT_EQ (log, (CallLog { { "A", 2, true } }));

    qv::globalMessagesSystem->postMessage (GlobalMessageId::rangeChanged);
    deliverPending();
    EXPECT_EQ (log, (CallLog { { "A", 2, true }, { "Late", 3, true }, { "A", 3, true } }));
}

TEST_F (GlobalMessagesSystemTest, PostDuringDeliveryReachesTheRestAndIsDeliveredAgain)
{
    RecordingListener a ("A", log), b ("B", log);
    bool reposted = false;

    b.onMessage = [&]
    {
        if (! std::exchange (reposted, true))
            qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    };

    qv::globalMessagesSystem->postMessage (GlobalMessageId::tiltChanged);
    deliverPending();

    // B hears id 5 first and posts again. A has not been called yet and already sees the new id 6.
    // The new post then brings a second full round with id 6.
    EXPECT_EQ (log, (CallLog { { "B", 5, true }, { "A", 6, true }, { "B", 6, true }, { "A", 6, true } }));
}

//==============================================================================
TEST_F (GlobalMessagesSystemTest, PostFromWorkerThreadArrivesOnMessageThread)
{
    RecordingListener a ("A", log);

    // Joining the worker before checking the log shows that a post from another thread does not
    // deliver on that thread.
    std::thread worker ([] { qv::globalMessagesSystem->postMessage (GlobalMessageId::fftOrderChanged); });
    worker.join();

    EXPECT_TRUE (log.empty());
    deliverPending();

    EXPECT_EQ (log, (CallLog { { "A", 4, true } }));
}

// Four threads each post 500 ids from 0 to 6 while the loop is pumped 20 times. Coalescing makes
// the number of deliveries vary, so the test checks only that something arrived, on the message
// thread, with an id in range.
TEST_F (GlobalMessagesSystemTest, StressPostsFromManyThreadsDeliverOnlyPostedIds)
{
    RecordingListener a ("A", log);
    std::vector<std::thread> workers;

    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([t]
        {
            for (int i = 0; i < 500; ++i)
                qv::globalMessagesSystem->postMessage ((t + i) % 7);
        });

    for (int i = 0; i < 20; ++i)
    {
        kxtest::dispatchPendingMessages();
        juce::Thread::sleep (1);
    }

    for (auto& w : workers)
        w.join();

    deliverPending();

    ASSERT_FALSE (log.empty());

    for (const auto& call : log)
    {
        EXPECT_TRUE (call.onMessageThread);
        EXPECT_GE (call.id, 0);
        EXPECT_LE (call.id, 6);
    }
}

TEST (GlobalMessagesSystem, SharedResourcePointersReachTheLibraryBus)
{
    juce::SharedResourcePointer<qv::GlobalMessagesSystem> another;

    // A SharedResourcePointer made here refers to the same object as qv::globalMessagesSystem, so
    // both reach one shared bus.
    EXPECT_EQ (&another.get(), &qv::globalMessagesSystem.get());
}
