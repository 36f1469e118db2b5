#include "SnapshotsManager.h"

namespace
{
    const juce::String productName ("KX Analyser");
    const juce::String rootTag ("SNAPSHOTS");

    // A write takes milliseconds; a process that holds the lock far longer is stuck,
    // and waiting for it forever would freeze our message thread.
    constexpr int fileLockTimeoutMs = 5000;

    /** The first child of the root, whatever its tag, whose name is exactly this one. */
    juce::XmlElement* findElement (const juce::XmlElement& root, const juce::String& name)
    {
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute ("name") == name)
                return child;

        return nullptr;
    }
}

//==============================================================================
/**
    One operation's hold on the snapshot file: takes the lock shared with the other
    processes, then reads and checks the file once. A file that cannot be read, does not
    parse or has another root is moved aside first, so no user data is ever lost; if it
    cannot be moved, the document stays null and nothing may be written.
*/
class SnapshotsManager::FileAccess
{
public:
    explicit FileAccess (juce::InterProcessLock& lockToUse)
        : interProcessLock (lockToUse),
          file (getPath())
    {
        locked = interProcessLock.enter (fileLockTimeoutMs);

        if (locked)
            document = open();
    }

    ~FileAccess()
    {
        if (locked)
            interProcessLock.exit();
    }

    /** The file's root element, or null when the file cannot be used. */
    juce::XmlElement* getDocument() const noexcept    { return document.get(); }

    /** Replaces the whole file with the document; false when it could not. */
    bool write() const
    {
        jassert (document != nullptr);
        return document != nullptr && writeDocument (*document, file);
    }

    static juce::File getPath()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                   .getChildFile (".veltmor")
                   .getChildFile ("." + productName.toLowerCase())
                   .getChildFile ("snapshots.xml");
    }

private:
    std::unique_ptr<juce::XmlElement> open() const
    {
        if (file.existsAsFile())
        {
            if (auto root = read())
                if (root->getTagName() == rootTag)
                    return root;

            if (! moveAside())
                return {};
        }
        else if (file.exists())
        {
            // Something that is not a file sits where the file belongs: keep it too.
            if (! moveAside())
                return {};
        }
        else if (! file.getParentDirectory().createDirectory())
        {
            return {};
        }

        auto root = std::make_unique<juce::XmlElement> (rootTag);

        if (! writeDocument (*root, file))
            return {};

        return root;
    }

    std::unique_ptr<juce::XmlElement> read() const
    {
        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return {};

        auto text = in.readEntireStreamAsString();

        if (in.getStatus().failed())
            return {};

        return juce::XmlDocument::parse (text);
    }

    /** Renames the file to the first free "snapshots.xml.bak-<n>". */
    bool moveAside() const
    {
        for (int n = 1; n < 100000; ++n)
        {
            auto backup = file.getSiblingFile (file.getFileName() + ".bak-" + juce::String (n));

            if (! backup.exists())
                return file.moveFileTo (backup);
        }

        return false;
    }

    /** Writes a temporary file beside the target and renames it over the target, as
        XmlElement::writeTo (File) does, but also makes sure every byte reached the disk:
        JUCE's file stream does not report a short write (a full disk, a size limit), and
        the target would be replaced by a cut-off document.
    */
    static bool writeDocument (const juce::XmlElement& root, const juce::File& target)
    {
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;

        juce::MemoryOutputStream text;
        root.writeTo (text, format);

        juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
            return false;

        return temporary.overwriteTargetFileWithTemporary();
    }

    juce::InterProcessLock& interProcessLock;
    const juce::File file;
    bool locked = false;
    std::unique_ptr<juce::XmlElement> document;
};

//==============================================================================
SnapshotsManager::SnapshotsManager()
    : fileLock ("veltmor kx analyser snapshots")
{
}

SnapshotsManager::~SnapshotsManager() = default;

SnapshotsManager* SnapshotsManager::getInstance()
{
    // Never destroyed before the library unloads, so a pointer taken on any thread
    // stays valid; "discarding" the store empties it instead.
    static SnapshotsManager instance;
    return &instance;
}

void SnapshotsManager::deleteInstance()
{
    getInstance()->discard();
}

void SnapshotsManager::discard()
{
    const juce::ScopedLock sl (lock);
    listeners.clear();
    pendingNotifications.clear();
    snapshots.clear();
}

//==============================================================================
SnapshotsManager::EditorReference::EditorReference()
{
    auto* store = getInstance();
    const juce::ScopedLock sl (store->lock);
    ++store->numEditorReferences;
}

SnapshotsManager::EditorReference::~EditorReference()
{
    auto* store = getInstance();
    const juce::ScopedLock sl (store->lock);
    jassert (store->numEditorReferences > 0);

    if (--store->numEditorReferences == 0)
        store->discard();
}

//==============================================================================
juce::File SnapshotsManager::getSnapshotsFile()
{
    auto* store = getInstance();

    {
        const juce::ScopedLock sl (store->lock);
        FileAccess access (store->fileLock);
    }

    return FileAccess::getPath();
}

Snapshot::Ptr SnapshotsManager::createSnapshot (juce::Colour colour, const juce::Array<juce::Point<int>>& points)
{
    Snapshot::Ptr snapshot;

    {
        const juce::ScopedLock sl (lock);
        FileAccess access (fileLock);
        auto* root = access.getDocument();

        if (root == nullptr)
            return {};

        auto name = "Snapshot " + juce::String (root->getNumChildElements() + 1);

        // A loaded name counts as taken too: another process may have deleted its
        // element, and two loaded snapshots of one name could not be told apart.
        while (findElement (*root, name) != nullptr || isNameLoaded (name))
            name << " Alt";

        auto* element = root->createNewChildElement ("SNAPSHOT");
        element->setAttribute ("name", name);
        element->setAttribute ("colour", colour.toString());

        for (auto point : points)
        {
            auto* pointElement = element->createNewChildElement ("POINT");
            pointElement->setAttribute ("x", point.x);
            pointElement->setAttribute ("y", point.y);
        }

        if (! access.write())
            return {};

        snapshot = new Snapshot (name, colour, points);
        snapshots.add (snapshot);
        queueNotification (Change::added, snapshot.get());
    }

    deliverNotifications();
    return snapshot;
}

Snapshot::Ptr SnapshotsManager::loadSnapshot (const juce::String& name)
{
    Snapshot::Ptr snapshot;

    {
        const juce::ScopedLock sl (lock);

        if (isNameLoaded (name))
            return {};

        FileAccess access (fileLock);
        auto* root = access.getDocument();

        if (root == nullptr)
            return {};

        auto* element = findElement (*root, name);

        if (element == nullptr)
            return {};

        juce::Array<juce::Point<int>> points;

        for (auto* child : element->getChildIterator())
            points.add ({ child->getIntAttribute ("x"), child->getIntAttribute ("y") });

        const juce::Colour colour ((juce::uint32) element->getStringAttribute ("colour").getHexValue32());

        snapshot = new Snapshot (name, colour, std::move (points));
        snapshots.add (snapshot);
        queueNotification (Change::added, snapshot.get());
    }

    deliverNotifications();
    return snapshot;
}

bool SnapshotsManager::deleteSnapshot (Snapshot* snapshot)
{
    return changeStoredSnapshot (snapshot,
                                 [] (juce::XmlElement& root, juce::XmlElement* element)
                                 {
                                     if (element != nullptr)
                                         root.removeChildElement (element, true);
                                 },
                                 [this, snapshot] { unload (snapshot); });
}

bool SnapshotsManager::removeSnapshot (Snapshot* snapshot)
{
    {
        const juce::ScopedLock sl (lock);

        if (! isLoaded (snapshot))
            return false;

        unload (snapshot);
    }

    deliverNotifications();
    return true;
}

bool SnapshotsManager::setSnapshotColour (Snapshot* snapshot, juce::Colour newColour)
{
    return changeStoredSnapshot (snapshot,
                                 [newColour] (juce::XmlElement&, juce::XmlElement* element)
                                 {
                                     if (element != nullptr)
                                         element->setAttribute ("colour", newColour.toString());
                                 },
                                 [this, snapshot, newColour]
                                 {
                                     snapshot->setColour (newColour);
                                     queueNotification (Change::changed, snapshot);
                                 });
}

bool SnapshotsManager::renameSnapshot (Snapshot* snapshot, const juce::String& newName)
{
    auto finalName = newName;

    return changeStoredSnapshot (snapshot,
                                 [this, snapshot, &finalName] (juce::XmlElement& root, juce::XmlElement* element)
                                 {
                                     while (findElement (root, finalName) != nullptr || isNameLoaded (finalName))
                                         finalName << " Alt";

                                     if (element != nullptr)
                                         element->setAttribute ("name", finalName);
                                 },
                                 [this, snapshot, &finalName]
                                 {
                                     snapshot->setName (finalName);
                                     queueNotification (Change::changed, snapshot);
                                 });
}

bool SnapshotsManager::changeStoredSnapshot (Snapshot* snapshot,
                                             const std::function<void (juce::XmlElement&, juce::XmlElement*)>& editFile,
                                             const std::function<void()>& updateMemory)
{
    {
        const juce::ScopedLock sl (lock);

        if (! isLoaded (snapshot))
            return false;

        FileAccess access (fileLock);
        auto* root = access.getDocument();

        if (root == nullptr)
            return false;

        editFile (*root, findElement (*root, snapshot->getName()));

        if (! access.write())
            return false;

        updateMemory();
    }

    deliverNotifications();
    return true;
}

std::vector<Snapshot::Ptr> SnapshotsManager::getSnapshots() const
{
    const juce::ScopedLock sl (lock);
    return { snapshots.begin(), snapshots.end() };
}

//==============================================================================
std::vector<Snapshot::Ptr> SnapshotsManager::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
    return { snapshots.begin(), snapshots.end() };
}

void SnapshotsManager::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);

    // A new listener may later be built at the same address: it must not inherit
    // notices meant for this one.
    for (auto& notification : pendingNotifications)
        notification.recipients.removeFirstMatchingValue (listener);
}

//==============================================================================
bool SnapshotsManager::isLoaded (const Snapshot* snapshot) const
{
    return snapshot != nullptr && snapshots.contains (snapshot);
}

bool SnapshotsManager::isNameLoaded (const juce::String& name) const
{
    for (auto* snapshot : snapshots)
        if (snapshot->getName() == name)
            return true;

    return false;
}

void SnapshotsManager::unload (Snapshot* snapshot)
{
    // The notice keeps the object alive for the listeners.
    queueNotification (Change::removed, snapshot);
    snapshots.removeObject (snapshot);
}

void SnapshotsManager::queueNotification (Change change, Snapshot* snapshot)
{
    // Only the listeners registered now hear of it: one registering later gets the
    // store's state as of its registration from addListener.
    if (! listeners.isEmpty())
        pendingNotifications.push_back ({ change, snapshot, listeners });
}

void SnapshotsManager::deliverNotifications()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        dispatchPendingNotifications();
        return;
    }

    {
        const juce::ScopedLock sl (lock);

        if (pendingNotifications.empty())
            return;
    }

    juce::MessageManager::callAsync ([] { getInstance()->dispatchPendingNotifications(); });
}

void SnapshotsManager::dispatchPendingNotifications()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A listener that changes the store from its callback queues more notices; the
    // outer loop delivers them after the current one, so every listener hears the
    // changes in the order they happened.
    if (dispatching)
        return;

    const juce::ScopedValueSetter<bool> svs (dispatching, true);

    for (;;)
    {
        Notification notification;

        {
            const juce::ScopedLock sl (lock);

            if (pendingNotifications.empty())
                break;

            notification = std::move (pendingNotifications.front());
            pendingNotifications.pop_front();
        }

        for (auto* listener : notification.recipients)
        {
            {
                // Listeners are removed and destroyed on this thread only, so one
                // that passes this check is still alive for the call.
                const juce::ScopedLock sl (lock);

                if (! listeners.contains (listener))
                    continue;
            }

            auto* snapshot = notification.snapshot.get();

            switch (notification.change)
            {
                case Change::added:   listener->snapshotAdded (snapshot);   break;
                case Change::changed: listener->snapshotChanged (snapshot); break;
                case Change::removed: listener->snapshotRemoved (snapshot); break;
            }
        }
    }
}
