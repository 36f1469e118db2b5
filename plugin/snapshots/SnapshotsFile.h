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
    user (kx::InterProcessFileLock on "snapshots.lock" beside the file) and held until
    the object goes. Waiting for it takes at most getLockTimeoutMs().

    Where the file lies:
    - with no usable home folder (HOME empty, or not a folder) there is no file: nothing
      is read and nothing written;
    - a symbolic link at the file's place is followed, and the file it leads to is read
      and replaced; a link that leads nowhere, or to something that is not a file, makes
      the file unusable, and the link is left as it is;
    - a file that does not pass kx::SafeXml or whose root is not SNAPSHOTS is corrupt,
      and so is a folder or any other thing at the file's place that is not a file: before
      anything is written or read it is renamed to the first free "snapshots.xml.bak-<n>",
      never over an earlier backup;
    - a file larger than kx::SafeXml::maxBytes, or one that cannot be read, is left in
      place untouched: every operation fails and says why.

    Nothing is written that could not be read back: a document larger than
    kx::SafeXml::maxBytes is refused.

    Every failure comes as a juce::Result whose message says in plain words what stands
    in the way, for the user to read.

    Any thread; one object per operation, used by one thread.
*/
class SnapshotsFile
{
public:
    //==============================================================================
    /** Finds the file; touches nothing on disk. */
    SnapshotsFile();
    ~SnapshotsFile();

    /** The file's place as the user sees it (before following a link), or an empty
        juce::File when there is no usable home folder.
    */
    const juce::File& getPath() const noexcept     { return place; }

    //==============================================================================
    /** For an operation that only reads: takes the shared lock and reads and parses the
        file once. A corrupt file is moved aside first (under the exclusive lock) and
        reads as no file. Creates nothing when there is no file.
        Ok with getDocument() set, or null when there is no file; a failure, with the
        file left as it was, when the lock cannot be had in time, the file is too large
        or cannot be read, or it is a link that leads nowhere.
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
        than the read limit or the file could not be written.
    */
    juce::Result write();

    /** The document after openForReading() or openForChange() succeeded; null otherwise,
        and after openForReading() found no file.
    */
    juce::XmlElement* getDocument() const noexcept     { return document.get(); }

    /** True when openForChange() found no file (or moved a corrupt one aside) and started
        an empty document that is not on disk yet.
    */
    bool isNewDocument() const noexcept                { return newDocument; }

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
        threads (a host restoring a state in the background).
    */
    static int getLockTimeoutMs();

    static constexpr int messageThreadLockTimeoutMs = 1000;
    static constexpr int otherThreadLockTimeoutMs = 5000;

private:
    //==============================================================================
    enum class Kind { none, missing, regular, other, unusable };
    enum class State { absent, valid, corrupt, unusable, tooLarge, unreadable };

    void locate();
    State read();
    State readTarget();
    juce::Result lock (kx::InterProcessFileLock::Mode);
    juce::Result describe (State) const;
    bool moveAside() const;
    static juce::Result writeDocument (const juce::XmlElement& root, const juce::File& target);

    juce::File place, target;
    Kind kind = Kind::none;
    int readError = 0;   // errno of the last read that failed
    std::unique_ptr<juce::XmlElement> document;
    bool newDocument = false;
    std::unique_ptr<kx::InterProcessFileLock> fileLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsFile)
};
