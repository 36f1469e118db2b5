#pragma once

#include <juce_core/juce_core.h>

#include <kx/core/InterProcessFileLock.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    One operation's access to the snapshot file, ~/.veltmor/.kx analyser/snapshots.xml:
    finding it, reading and parsing it once, keeping a corrupt one aside, writing it
    whole, and finding a snapshot's element in it.

    Every write replaces the file in one rename, so a reader sees either the old
    document or the new one. Operations that only read (openForReading) do so under a
    shared lock, those that change the file (openForChange, write, and moving a corrupt
    file aside) under an exclusive one; the lock is shared with every process of this
    user (kx::InterProcessFileLock on "snapshots.lock" beside the file that is read and
    written, so two places that lead to one file through links share one lock) and held
    until the object goes. Waiting for it ends getLockTimeoutMs() after the object was
    made; after a wait for a lock ran out, operations on that lock try once, without
    waiting, for the next few seconds, so that a row of operations (a host restoring
    many instances) does not wait in turn while another program holds it. Where the lock
    cannot be had for want of write access (a read-only file system), reading goes on
    without it: nobody can change the file there, and a write replaces it whole anyway.

    A write goes through a temporary file beside the file (getTemporaryFileName), made
    only under the exclusive lock, so any there while it is held was left by a writer that
    died: the next write removes those, and those that juce::TemporaryFile named for
    earlier versions, and nothing else (isTemporaryFileName).

    Where the file lies:
    - with no usable home folder (HOME empty, or not a folder) there is no file: nothing
      is read and nothing written;
    - a symbolic link at the file's place is followed, and the snapshot file it leads to
      is read and replaced; a link that leads nowhere, round in a loop, or to something
      that is not a file, makes the file unusable, and one that leads to a file that is
      not a snapshot file leaves it unusable too: the link and what it leads to are left
      as they are, and nothing is made beside it (what a link leads to is read once
      without the lock before the lock file is made beside it, and again under it);
    - a file at the file's own place that does not pass kx::SafeXml or whose root is not
      SNAPSHOTS is corrupt, and so is a folder or any other thing there that is not a
      file: before anything is written or read it is renamed to the first free
      "snapshots.xml.bak-<n>", never over an earlier backup, and reading says so;
    - a file larger than kx::SafeXml::maxBytes, or one that cannot be read, is left in
      place untouched: every operation fails and says why.

    Nothing is written that could not be read back: a document that the usual layout
    would take past kx::SafeXml::maxBytes is written without line breaks and indents,
    and one that does not fit even so is refused.

    Every failure comes as a juce::Result whose message says in plain words what stands
    in the way, for the user to read. Nothing here waits without a bound: a pipe or a
    device at the file's or the lock's place is never opened to wait on.

    Any thread; one object per operation, used by one thread.
*/
class SnapshotsFile
{
public:
    //==============================================================================
    /** How long an operation may wait for the lock: within getLockTimeoutMs(), or not
        at all (one try), for a caller that tries again later instead.
    */
    enum class Waiting { withinBounds, never };

    /** Finds the file; touches nothing on disk. */
    explicit SnapshotsFile (Waiting = Waiting::withinBounds);
    ~SnapshotsFile();

    /** The file's place as the user sees it (before following a link), or an empty
        juce::File when there is no usable home folder.
    */
    const juce::File& getPath() const noexcept     { return place; }

    //==============================================================================
    /** For an operation that only reads: takes the shared lock and reads and parses the
        file once. Creates nothing when there is no file.
        Ok with getDocument() set, or null when there is no file; a failure, with the
        file left as it was, when the lock cannot be had in time, the file is too large
        or cannot be read, or it is a link that leads nowhere, round in a loop or to a
        file that is not a snapshot file (then nothing is made beside that file, not even
        the lock). A corrupt file at the file's own place is moved aside (under the
        exclusive lock) and the outcome is a failure that says where it was kept
        (getKeptAside()).
    */
    juce::Result openForReading();

    /** For an operation that changes the file: takes the exclusive lock, makes the
        folder, reads the file, moves a corrupt one aside and starts an empty document
        when there is none, so that getDocument() can be changed and written.
        A failure, with nothing changed on disk beyond a backup, when there is no usable
        home, the lock cannot be had in time, the folder cannot be made, or the file is
        too large, cannot be read or is unusable.
    */
    juce::Result openForChange();

    /** Replaces the whole file with the document, atomically. Only after openForChange()
        succeeded. A failure, with the file as it was, when the document would be larger
        than the read limit or the file could not be written. changeGrowsTheDocument
        tells whether the change made in memory made it larger (getWrittenSize): only then
        does a refusal for its size advise deleting snapshots.
    */
    juce::Result write (bool changeGrowsTheDocument = true);

    /** The size an element takes in the file at the least (on one line, without indents). */
    static juce::int64 getWrittenSize (const juce::XmlElement&);

    /** The name of the temporary file that a write of the file named targetName goes
        through: "snapshots_temp-<16 hex digits>.xml" for "snapshots.xml", the digits those
        of randomBits.
    */
    static juce::String getTemporaryFileName (const juce::String& targetName, juce::uint64 randomBits);

    /** True when name is one that a writer of the file named targetName gives its temporary
        file: getTemporaryFileName's, or juce::TemporaryFile's ("snapshots_temp<1 to 8 hex
        digits>.xml", with a number after the digits when that name was taken). Nothing
        else, whatever it looks like.
    */
    static bool isTemporaryFileName (const juce::String& targetName, const juce::String& name);

    /** The document after openForReading() or openForChange() succeeded; null otherwise,
        and after openForReading() found no file.
    */
    juce::XmlElement* getDocument() const noexcept     { return document.get(); }

    /** True when openForChange() found no file (or moved a corrupt one aside) and started
        an empty document that is not on disk yet.
    */
    bool isNewDocument() const noexcept                { return newDocument; }

    /** Where a corrupt file was moved by this object; an empty juce::File if none was. */
    const juce::File& getKeptAside() const noexcept    { return keptAside; }

    /** True when the last openForReading() or openForChange() failed only because
        another program (or another thread) held the lock: unlike every other failure,
        trying again later may succeed.
    */
    bool wasBusy() const noexcept                      { return busy; }

    //==============================================================================
    /** The element of a name: the first child of the root, whatever its tag, whose
        name attribute is exactly this one (case-sensitive).
    */
    static juce::XmlElement* findElement (const juce::XmlElement& root, const juce::String& name);

    /** findElement for many names in one pass over the root's children: the result holds
        one entry per name, in order, null where the file has no element of that name.
    */
    static std::vector<juce::XmlElement*> findElements (const juce::XmlElement& root, const juce::StringArray& names);

    /** How long an operation waits for another process to release the lock: about a
        second on the message thread, whose window must not freeze, and longer on other
        threads (a host restoring a state in the background). Whatever else the process
        waits for, an operation's waits for the lock together take no longer.
    */
    static int getLockTimeoutMs();

    static constexpr int messageThreadLockTimeoutMs = 1000;
    static constexpr int otherThreadLockTimeoutMs = 5000;

    /** After a wait for a lock ran out, how long operations on that lock only try once. */
    static constexpr int tryOnceAfterGivingUpMs = 5000;

private:
    //==============================================================================
    enum class Kind { none, missing, regular, other, unusable };
    enum class State { absent, valid, corrupt, foreign, keptAside, unusable, tooLarge, unreadable };

    void locate();
    State read();
    State readTarget();
    juce::File getLockFile() const;
    juce::Result lock (kx::InterProcessFileLock::Mode);
    juce::Result checkBeforeLocking();
    juce::Result enterLock (kx::InterProcessFileLock::Mode);
    juce::Result describe (State) const;
    bool moveAside();
    void removeLeftoverTemporaryFiles() const;
    juce::Result writeDocument (const juce::XmlElement& root, bool changeGrowsTheDocument) const;

    juce::File place, target, keptAside;
    Kind kind = Kind::none;
    bool isLink = false;
    int readError = 0;   // errno of the last read that failed
    std::unique_ptr<juce::XmlElement> document;
    bool newDocument = false;
    bool busy = false;
    const double waitDeadline;   // juce::Time::getMillisecondCounterHiRes
    std::unique_ptr<kx::InterProcessFileLock> fileLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsFile)
};
