#pragma once

#include <juce_core/juce_core.h>

#include "SnapshotsFileLock.h"

#include <memory>
#include <vector>

//==============================================================================
/**
    One operation's access to the snapshot file, ~/.veltmor/.kx analyser/snapshots.xml:
    finding it, reading and parsing it once, keeping a corrupt one aside, writing it
    whole, and finding a snapshot's element in it.

    Reading needs no lock: every write replaces the file in one rename, so a reader sees
    either the old document or the new one. Changing it (openForChange, write, and moving
    a corrupt file aside) happens under a lock shared with the other processes of this
    user (SnapshotsFileLock), held until the object goes.

    Where the file lies:
    - with no usable home folder (HOME empty, or not a folder) there is no file: nothing
      is read and nothing written;
    - a symbolic link at the file's place is followed, and the file it leads to is read
      and replaced; a link that leads nowhere, or to something that is not a file, makes
      the file unusable, and the link is left as it is;
    - a file that cannot be read, is larger than kx::SafeXml::maxBytes, does not pass
      kx::SafeXml, or whose root is not SNAPSHOTS is corrupt, and so is a folder or any
      other thing at the file's place: before anything is written it is renamed to the
      first free "snapshots.xml.bak-<n>", never over an earlier backup.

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
    enum class State
    {
        absent,     // nothing at the file's place (or no usable home)
        valid,      // the document is read
        corrupt,    // something that is not a snapshot file is at the file's place
        unusable    // a link that leads nowhere or to something that is not a file
    };

    /** Reads and parses the file once, without a lock. */
    State read();

    /** When read() found the file corrupt: takes the lock, reads again (another process
        may have replaced it meanwhile) and moves it aside if it is still corrupt.
        Returns the state after that: valid, absent (moved aside) or still corrupt when
        the lock could not be had or the file could not be moved.
    */
    State keepCorruptFileAside();

    /** Takes the lock, reads the file, moves a corrupt one aside and starts an empty
        document when there is none, so that getDocument() can be changed and written.
        False, with nothing changed on disk beyond a backup, when the lock cannot be had
        within its timeout, the folder cannot be made or the file is unusable.
    */
    bool openForChange();

    /** Replaces the whole file with the document, atomically. Only after openForChange().
        False when it could not: the file is then as it was.
    */
    bool write();

    /** The document after read() gave valid or openForChange() succeeded; null otherwise. */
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

    /** How long a change waits for another process to release the lock. */
    static constexpr int lockTimeoutMs = 5000;

private:
    //==============================================================================
    enum class Kind { none, missing, regular, other, unusable };

    void locate();
    State readTarget();
    bool lock();
    bool moveAside() const;
    static bool writeDocument (const juce::XmlElement& root, const juce::File& target);

    juce::File place, target;
    Kind kind = Kind::none;
    std::unique_ptr<juce::XmlElement> document;
    bool newDocument = false;
    std::unique_ptr<SnapshotsFileLock> fileLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsFile)
};
