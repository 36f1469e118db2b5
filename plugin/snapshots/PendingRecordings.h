#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "SnapshotsManager.h"

#include <vector>

class ProjectSnapshots;

//==============================================================================
/**
    A processor's stopped recordings on their way into the snapshot file.

    A recording that the file cannot take when it stops, because another program (another
    copy of the plug-in, perhaps) holds the file's lock, is not thrown away: it waits here,
    with the recordings stopped before it, and is stored as soon as the file is free,
    whether or not an editor of the processor is still open. The processor owns this, so
    a recording outlives its editor; a new editor of the processor shows what still waits.

    Storing: when a recording stops and none waits before it, it is stored at once, with
    the usual bounded wait for the lock (about a second on the message thread). Whatever
    the file could not take is tried again every retryIntervalMs, in the order it was
    stopped, each try without any wait for the lock, so the message thread is never held
    longer than a stop holds it. A stored recording is "Snapshot <n>", named when it is
    stored, and the project's: while an editor of the processor is open it joins the store
    as every new snapshot does; otherwise it goes into the file alone, and the project
    adopts its name (ProjectSnapshots::adopt), so that nothing is loaded into a store that
    no editor of its project shows.

    Failing: a recording the file is busy for waits, and the listeners hear that it will
    be stored once the file is free, and then that it is, under which name. One that cannot be stored as things are (no room, no
    write access, a file grown too large, an unusable file) is dropped, and the listeners
    hear why; with no listener, every open editor of the process is told through the store.

    Message thread only, but for the destructor: with the plug-in unloaded, what still
    waits gets one last try, without waiting, into the file alone, and is lost if the file
    is still busy.
*/
class PendingRecordings  : private juce::Timer
{
public:
    //==============================================================================
    /** One stopped recording: its colour and its curve, as the snapshot file holds them. */
    struct Recording
    {
        juce::Colour colour;
        juce::Array<juce::Point<int>> points;
        bool waited = false;   // the user was told it waits for the file
    };

    /** Told, on the message thread, of what becomes of the recordings. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A recording started waiting, or stopped waiting (stored or dropped):
            getRecordings() has changed.
        */
        virtual void pendingRecordingsChanged() = 0;

        /** What the user must be told about a stopped recording (it will be stored when
            the file is free, or it was not stored), and the store's reason.
        */
        virtual void recordingNotice (const juce::String& title, const juce::String& reason) = 0;
    };

    //==============================================================================
    /** Stored recordings become the project's names (ProjectSnapshots::adopt), which
        must outlive this.
    */
    explicit PendingRecordings (ProjectSnapshots&);

    /** Stops retrying, then makes one last try, without waiting, to store what still
        waits in the file; whatever the file cannot take now is lost.
    */
    ~PendingRecordings() override;

    //==============================================================================
    /** Stores a stopped recording: at once, waiting for the lock within the usual bounds,
        when none waits before it; otherwise after those, without waiting. If the file is
        busy it waits its turn, and listeners hear so. Message thread.
    */
    void store (juce::Colour colour, const juce::Array<juce::Point<int>>& points);

    /** Tries once more to store the waiting recordings, in order, never waiting for the
        lock: each try takes the lock at once or gives up at once. The timer calls it
        every retryIntervalMs while anything waits. Message thread.
    */
    void storeWaitingRecordings();

    /** The recordings waiting for the file, in the order they were stopped. Message thread. */
    const std::vector<Recording>& getRecordings() const noexcept    { return recordings; }

    /** True when nothing waits. Message thread. */
    bool isEmpty() const noexcept                                   { return recordings.empty(); }

    //==============================================================================
    /** Message thread. A listener must be removed before it is destroyed. */
    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    static constexpr int retryIntervalMs = 500;

    /** The titles of the notices that listeners are given. */
    static constexpr const char* waitingTitle = "The recording will be stored as soon as the snapshot file is free";
    static constexpr const char* storedTitle = "The waiting recording is stored";
    static constexpr const char* notStoredTitle = "The recording was not stored";

private:
    //==============================================================================
    void timerCallback() override;
    SnapshotsManager::StoreOutcome storeInOrder (bool waitForLock);
    SnapshotsManager::StoreOutcome storeFirst (bool waitForLock);
    void tell (const juce::String& title, const juce::String& reason);
    void tellStored (const juce::String& name);

    //==============================================================================
    ProjectSnapshots& project;
    std::vector<Recording> recordings;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingRecordings)
};
