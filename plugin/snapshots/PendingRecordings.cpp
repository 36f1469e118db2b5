#include "PendingRecordings.h"
#include "processor/ProjectSnapshots.h"

#include <kx/core/ProductInfo.h>

using StoreKind = SnapshotsManager::StoreOutcome::Kind;

//==============================================================================
PendingRecordings::PendingRecordings (ProjectSnapshots& projectToUse)
    : project (projectToUse)
{
}

PendingRecordings::~PendingRecordings()
{
    stopTimer();

    // No project is left to name them, so the file alone takes them; a try that would
    // wait could hold up the host's unloading.
    SnapshotsManager::StoreOptions options;
    options.waitForLock = false;
    options.load = false;

    for (const auto& recording : recordings)
        if (SnapshotsManager::getInstance()->storeSnapshot (recording.colour, recording.points, options).kind == StoreKind::busy)
            break;
}

//==============================================================================
void PendingRecordings::store (juce::Colour colour, const juce::Array<juce::Point<int>>& points)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Behind recordings that still wait, the file was busy a moment ago: it takes its
    // turn after them, and a wait now would only hold the message thread again.
    const auto waitForLock = recordings.empty();

    recordings.push_back ({ colour, points });
    listeners.call ([] (Listener& l) { l.pendingRecordingsChanged(); });

    const auto outcome = storeInOrder (waitForLock);

    // It is the last in line, so it still waits whenever the file was busy. The store's
    // reason asks the user to try again, which is no longer theirs to do.
    if (outcome.kind == StoreKind::busy)
        tell (waitingTitle, "Another program (another copy of " + juce::String (kx::product::name)
                              + ", perhaps) is using the snapshot file. The recording stays on screen and is"
                                " stored by itself once the file is free; keep the plug-in loaded until then.");
}

void PendingRecordings::storeWaitingRecordings()
{
    JUCE_ASSERT_MESSAGE_THREAD
    storeInOrder (false);
}

void PendingRecordings::timerCallback()
{
    storeWaitingRecordings();
}

SnapshotsManager::StoreOutcome PendingRecordings::storeInOrder (bool waitForLock)
{
    SnapshotsManager::StoreOutcome outcome;

    while (! recordings.empty())
    {
        outcome = storeFirst (waitForLock);

        // Later ones wait too, so that they are stored in the order they were stopped.
        if (outcome.kind == StoreKind::busy)
        {
            for (auto& recording : recordings)
                recording.waited = true;

            if (! isTimerRunning())
                startTimer (retryIntervalMs);

            return outcome;
        }

        const auto waited = recordings.front().waited;
        recordings.erase (recordings.begin());
        listeners.call ([] (Listener& l) { l.pendingRecordingsChanged(); });

        if (outcome.kind == StoreKind::failed)
            tell (notStoredTitle, outcome.result.getErrorMessage());
        else if (waited)
            tellStored (outcome.name);
    }

    stopTimer();
    return outcome;
}

SnapshotsManager::StoreOutcome PendingRecordings::storeFirst (bool waitForLock)
{
    const auto& recording = recordings.front();

    // Shown by an editor of the processor, it joins the store as every new snapshot does,
    // and is the project's because the editor shows it. Otherwise no editor shows it:
    // the project takes the name, and loads it when one does.
    SnapshotsManager::StoreOptions options;
    options.waitForLock = waitForLock;
    options.load = project.hasOpenEditor();

    const auto outcome = SnapshotsManager::getInstance()->storeSnapshot (recording.colour, recording.points, options);

    // The name is the project's whatever adopt() says: it only reports that another
    // editor of the process could not show it yet.
    if (outcome.kind == StoreKind::stored && ! options.load)
        project.adopt (outcome.name);

    return outcome;
}

void PendingRecordings::tell (const juce::String& title, const juce::String& reason)
{
    // With no editor of this processor open, whichever editors are open say so, or the
    // user could never learn that a recording was lost.
    if (listeners.isEmpty())
        SnapshotsManager::getInstance()->reportFailure (title, reason);
    else
        listeners.call ([&] (Listener& l) { l.recordingNotice (title, reason); });
}

void PendingRecordings::tellStored (const juce::String& name)
{
    // Replaces the notice that said it would be; other projects' editors need not hear it.
    listeners.call ([&] (Listener& l)
    {
        l.recordingNotice (storedTitle, "The snapshot file is free again: the recording is stored as \"" + name + "\".");
    });
}

//==============================================================================
void PendingRecordings::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void PendingRecordings::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}
