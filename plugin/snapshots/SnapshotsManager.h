#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "Snapshot.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/**
    The snapshot store: the snapshots loaded at the moment, kept in step with the
    snapshot file that every instance of the plug-in, in any process, shares.

    There is one store per loaded library (getInstance). It loads nothing by itself:
    snapshots join it through createSnapshot and loadSnapshot, and leave it through
    removeSnapshot (unload; the file keeps it) and deleteSnapshot (gone from the file).

    Threads: every operation may be called from any thread. The store's lock guards only
    its lists and is never held while the disk or another process is waited for, so
    getSnapshots() never waits on the disk. Operations that use the file take their
    turns on the lock that this user's processes share (SnapshotsFile), one object per
    operation, which keeps out the other threads of this process as it keeps out other
    processes: shared to read, exclusive to change, so no update is lost, and held until
    memory follows the file. Nothing else is waited for: another process (or another
    thread) holding it makes an operation wait for at most about a second on the message
    thread (a few seconds elsewhere), then fail, whatever other threads are waiting for.
    Listeners are only ever called on the message thread: straight away when the change
    was made there, or shortly after through the message queue when it was made on
    another thread (a host restoring state). Add and remove listeners on the message
    thread.

    Files: every operation reads and parses the file once (SnapshotsFile; through a link
    that has no lock beside it yet, once more before the lock is made); a file at its
    own place that does not parse safely, or is not a snapshot file, is moved aside to
    "snapshots.xml.bak-<n>"; one that is too large or cannot be read, or that a link
    leads to and is not a snapshot file, is left untouched, and operations fail. Every
    write replaces the whole file atomically, and none makes it larger than the reader
    accepts. Memory changes only after the file was written. Loading needs no write:
    it creates nothing on disk but the lock, and needs not even that.

    Failures: every operation that uses the file can hand its outcome to the caller
    (a juce::Result whose message says in plain words what stands in the way, for the
    user to read); on failure it has changed nothing, in the file or in memory, but for
    one thing: a loaded snapshot that the file no longer holds (another program deleted
    or renamed it) is unloaded when an operation finds it gone, and the listeners hear
    of it (snapshotRemoved) shortly after, through the message queue.
*/
class SnapshotsManager
{
public:
    //==============================================================================
    /** Told of changes to the store, always on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The snapshot has just joined the store. */
        virtual void snapshotAdded (Snapshot*) = 0;

        /** The snapshot's name or colour has just changed. */
        virtual void snapshotChanged (Snapshot*) = 0;

        /** The snapshot has just left the store (unloaded or deleted). Drop anything
            that refers to it; the object itself stays valid during this call and for
            as long as someone holds a Snapshot::Ptr to it.
        */
        virtual void snapshotRemoved (Snapshot*) = 0;

        /** Something that no editor asked for, such as loading the snapshots named by a
            state the host restored, could not be done: what, and the reason in plain
            words, for the user to read.
        */
        virtual void storeFailed (const juce::String& /*title*/, const juce::String& /*reason*/) {}
    };

    //==============================================================================
    /** Any thread. The process-wide store; never null, valid until the library unloads. */
    static SnapshotsManager* getInstance();

    /** Any thread. Discards the store's contents: forgets every listener and unloads
        every snapshot without telling anyone. The file is not touched.
        Editors use an EditorReference instead, so that closing one editor does not
        pull the snapshots from under another.
    */
    static void deleteInstance();

    /** Held by each open editor. While any exists the store keeps its snapshots; when
        the last one goes the store is discarded (deleteInstance), so with one editor
        closing it empties the store (each project keeps the names, ProjectSnapshots).
        Message thread.
    */
    class EditorReference
    {
    public:
        EditorReference();
        ~EditorReference();

        SnapshotsManager* operator->() const noexcept   { return getInstance(); }
        SnapshotsManager& operator*() const noexcept    { return *getInstance(); }

    private:
        JUCE_DECLARE_NON_COPYABLE (EditorReference)
    };

    /** Any thread. Identifies what the store holds between two discards: it changes
        whenever the store is discarded (deleteInstance, the last editor closing). A load
        decided while editors showed the store hands it to loadSnapshots(), so that one
        finishing after the last of them closed leaves nothing behind.
    */
    juce::uint32 getSession() const;

    /** Any thread. The session while an editor holds an EditorReference, none otherwise. */
    std::optional<juce::uint32> getShownSession() const;

    //==============================================================================
    /** Any thread. The snapshot file, ~/.veltmor/.kx analyser/snapshots.xml, checked and
        if need be (re)created, so that it parses with a SNAPSHOTS root unless the folder
        cannot be written or the file is too large or unreadable (it is then left as it
        is). Reading it is always safe: writes replace it atomically.
        An empty juce::File when there is no usable home folder.
    */
    static juce::File getSnapshotsFile();

    /** Any thread. The names of the stored snapshots in file order, read once; none
        when the file cannot be read (outcome, if given, says why).
    */
    juce::StringArray getStoredNames (juce::Result* outcome = nullptr);

    /** Any thread. Stores a new snapshot with the given colour and points in the file and
        loads it. Its name is "Snapshot <n>" with n = the number of stored snapshots + 1,
        with " Alt" appended until no stored or loaded snapshot has it.
        Returns null, and changes nothing, when the file cannot be read or written, or
        would grow past the read limit; outcome, if given, receives the outcome.
    */
    Snapshot::Ptr createSnapshot (juce::Colour colour, const juce::Array<juce::Point<int>>& points = {},
                                  juce::Result* outcome = nullptr);

    /** How storeSnapshot() goes about it. */
    struct StoreOptions
    {
        /** False: one try for the file's lock and no wait, for a caller on the message
            thread that tries again later instead.
        */
        bool waitForLock = true;

        /** False: stored in the file only, and the store is left as it is. For a
            snapshot that no editor shows: loaded, it would show in the next editor of
            any project, and be saved with it.
        */
        bool load = true;
    };

    /** What came of storeSnapshot(). */
    struct StoreOutcome
    {
        /** stored; busy: another program (or thread) held the file's lock, so trying
            again later may succeed; failed: it cannot be stored as things are (no room,
            no write access, too large, an unusable file).
        */
        enum class Kind { stored, busy, failed };

        Kind kind = Kind::stored;
        juce::Result result = juce::Result::ok();   // why not, in plain words
        juce::String name;                          // the name it was stored under
        Snapshot::Ptr snapshot;                     // when it was loaded too
    };

    /** Any thread. Stores a new snapshot as createSnapshot() does, named as it names
        them, and loads it unless the options say not to; changes nothing when it fails,
        and tells a busy file from every other failure.
    */
    StoreOutcome storeSnapshot (juce::Colour colour, const juce::Array<juce::Point<int>>& points,
                                StoreOptions options);

    /** Any thread. Loads the first stored snapshot of that exact (case-sensitive) name.
        Returns null when a snapshot of that name is already loaded or the file has none
        (a success), or when the file cannot be read (a failure, in outcome if given).
    */
    Snapshot::Ptr loadSnapshot (const juce::String& name, juce::Result* outcome = nullptr);

    /** Any thread. Loads every named snapshot that is not loaded yet and that the file
        holds, in the order of the names (a name given twice loads once), reading the file
        once whatever the number of names. Returns those it loaded; none when the file
        cannot be read (a failure, in outcome if given).
        With a session given (getSession()), it loads nothing once the store has been
        discarded since then: what it read is no longer wanted (a success).
    */
    std::vector<Snapshot::Ptr> loadSnapshots (const juce::StringArray& names, juce::Result* outcome = nullptr,
                                              std::optional<juce::uint32> onlyInSession = {});

    /** Any thread. Removes the snapshot's element from the file and unloads it.
        Returns false, and changes nothing, when the file cannot be read or written or
        the snapshot is not loaded in this store; outcome, if given, receives the outcome.
        Returns false too when the file no longer holds the snapshot: it is unloaded then.
    */
    bool deleteSnapshot (Snapshot* snapshot, juce::Result* outcome = nullptr);

    /** Any thread. Unloads the snapshot; the file keeps it. Returns false when the
        snapshot is not loaded in this store.
    */
    bool removeSnapshot (Snapshot* snapshot);

    /** Any thread. Recolours the snapshot in the file and then in memory.
        Returns false, and changes nothing, when the file cannot be read or written or
        the snapshot is not loaded in this store; outcome, if given, receives the outcome.
        Returns false too when the file no longer holds the snapshot: it is unloaded then.
    */
    bool setSnapshotColour (Snapshot* snapshot, juce::Colour newColour, juce::Result* outcome = nullptr);

    /** Any thread. Renames the snapshot in the file and then in memory. While a stored
        snapshot already has the name (the snapshot's own too), " Alt" is appended.
        Returns false, and changes nothing, when the file cannot be read or written or
        the snapshot is not loaded in this store; outcome, if given, receives the outcome.
        Returns false too when the file no longer holds the snapshot: it is unloaded then.
    */
    bool renameSnapshot (Snapshot* snapshot, const juce::String& newName, juce::Result* outcome = nullptr);

    /** Any thread. Tells every listener registered now that something could not be
        done (Listener::storeFailed), on the message thread as every notice is: for a
        failure that no editor asked for, and that every open editor should show.
    */
    void reportFailure (const juce::String& title, const juce::String& reason);

    /** Any thread. The loaded snapshots in load order. */
    std::vector<Snapshot::Ptr> getSnapshots() const;

    /** Message thread. Registers a listener (once) and returns the snapshots loaded at
        that moment: the listener is then told of every change after them, with no gap
        and no repeat, even when another thread is changing the store meanwhile.
    */
    std::vector<Snapshot::Ptr> addListener (Listener* listener);

    /** Message thread. After this returns the listener is never called again. */
    void removeListener (Listener* listener);

private:
    //==============================================================================
    SnapshotsManager();
    ~SnapshotsManager();

    enum class Change { added, changed, removed, failed };

    struct Notification
    {
        Change change = Change::added;
        Snapshot::Ptr snapshot;
        juce::Array<Listener*> recipients;
        juce::String title, reason;   // of a failure
    };

    void discard();
    bool isLoaded (const Snapshot*) const;
    bool isNameLoaded (const juce::String&) const;
    juce::StringArray getLoadedNames() const;
    void unload (Snapshot*);

    /** Changes a loaded snapshot in the file (editFile gets the root and the snapshot's
        element, null if the file lost it), then, only once the file is written, in
        memory (updateMemory, under the store's lock). False if the snapshot is not loaded
        or the file could not be read or written; outcome, if given, receives the outcome.
        loadedNames, if given, receives the loaded names before the file is opened.
    */
    bool changeStoredSnapshot (Snapshot*,
                               const std::function<void (juce::XmlElement& root, juce::XmlElement* element)>& editFile,
                               const std::function<void()>& updateMemory,
                               juce::Result* outcome,
                               juce::StringArray* loadedNames = nullptr);
    void queueNotification (Change, Snapshot*);
    void deliverNotifications();
    void postNotifications();
    void dispatchPendingNotifications();

    //==============================================================================
    juce::CriticalSection lock;   // the lists below; held briefly, never across a wait
    juce::ReferenceCountedArray<Snapshot> snapshots;
    juce::Array<Listener*> listeners;
    std::deque<Notification> pendingNotifications;
    int numEditorReferences = 0;
    juce::uint32 session = 0;        // changes with every discard
    bool dispatching = false; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsManager)
};
