#include "SnapshotsManager.h"
#include "SnapshotsFile.h"
#include "SnapshotsXml.h"

#include <kx/core/ProductInfo.h>

#include <unordered_set>

namespace
{
    juce::Array<juce::Point<int>> readPoints (const juce::XmlElement& element)
    {
        juce::Array<juce::Point<int>> points;
        points.ensureStorageAllocated (element.getNumChildElements());

        for (auto* child : element.getChildIterator())
            points.add ({ child->getIntAttribute (SnapshotsXml::xAttribute), child->getIntAttribute (SnapshotsXml::yAttribute) });

        return points;
    }

    /** Hands the result to the caller who asked for it; true when it is a success. */
    bool report (juce::Result* outcome, const juce::Result& result)
    {
        if (outcome != nullptr)
            *outcome = result;

        return result.wasOk();
    }

    const juce::String notLoadedText ("The snapshot is no longer loaded.");

    juce::Result notStored (const juce::String& name, const juce::File& file)
    {
        return juce::Result::fail ("\"" + name + "\" is no longer in the snapshot file \"" + file.getFullPathName()
                                   + "\": another program (another copy of " + juce::String (kx::product::name)
                                   + ", perhaps) deleted or renamed it, so it has been unloaded.");
    }
}

//==============================================================================
SnapshotsManager::SnapshotsManager() = default;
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
    ++session;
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

juce::uint32 SnapshotsManager::getSession() const
{
    const juce::ScopedLock sl (lock);
    return session;
}

std::optional<juce::uint32> SnapshotsManager::getShownSession() const
{
    const juce::ScopedLock sl (lock);

    if (numEditorReferences > 0)
        return session;

    return {};
}

//==============================================================================
juce::File SnapshotsManager::getSnapshotsFile()
{
    SnapshotsFile file;

    if (file.openForChange().wasOk() && file.isNewDocument())
        file.write();

    return file.getPath();
}

juce::StringArray SnapshotsManager::getStoredNames (juce::Result* outcome)
{
    SnapshotsFile file;
    juce::StringArray names;

    if (report (outcome, file.openForReading()))
        if (auto* root = file.getDocument())
            for (auto* child : root->getChildIterator())
                names.add (child->getStringAttribute (SnapshotsXml::nameAttribute));

    return names;
}

Snapshot::Ptr SnapshotsManager::createSnapshot (juce::Colour colour, const juce::Array<juce::Point<int>>& points,
                                               juce::Result* outcome)
{
    auto stored = storeSnapshot (colour, points, {});
    report (outcome, stored.result);
    return stored.snapshot;
}

SnapshotsManager::StoreOutcome SnapshotsManager::storeSnapshot (juce::Colour colour,
                                                               const juce::Array<juce::Point<int>>& points,
                                                               StoreOptions options)
{
    StoreOutcome stored;

    {
        SnapshotsFile file (options.waitForLock ? SnapshotsFile::Waiting::withinBounds : SnapshotsFile::Waiting::never);

        stored.result = file.openForChange();

        if (stored.result.failed())
        {
            stored.kind = file.wasBusy() ? StoreOutcome::Kind::busy : StoreOutcome::Kind::failed;
            return stored;
        }

        // Names join the store only under the file's lock (shared to load, exclusive to
        // create), so none can be added while this one holds it exclusively.
        const auto loadedNames = getLoadedNames();

        auto& root = *file.getDocument();
        auto name = "Snapshot " + juce::String (root.getNumChildElements() + 1);

        // A loaded name counts as taken too: another process may have deleted its
        // element, and two loaded snapshots of one name could not be told apart.
        while (SnapshotsFile::findElement (root, name) != nullptr || loadedNames.contains (name))
            name << " Alt";

        auto* element = root.createNewChildElement (SnapshotsXml::snapshotTag);
        element->setAttribute (SnapshotsXml::nameAttribute, name);
        element->setAttribute (SnapshotsXml::colourAttribute, colour.toString());

        for (auto point : points)
        {
            auto* pointElement = element->createNewChildElement (SnapshotsXml::pointTag);
            pointElement->setAttribute (SnapshotsXml::xAttribute, point.x);
            pointElement->setAttribute (SnapshotsXml::yAttribute, point.y);
        }

        stored.result = file.write();

        if (stored.result.failed())
        {
            stored.kind = StoreOutcome::Kind::failed;
            return stored;
        }

        stored.name = name;

        if (! options.load)
            return stored;

        // Still under the file's lock, so that memory follows the file in the same order.
        stored.snapshot = new Snapshot (name, colour, points);

        const juce::ScopedLock sl (lock);
        snapshots.add (stored.snapshot);
        queueNotification (Change::added, stored.snapshot.get());
    }

    deliverNotifications();
    return stored;
}

Snapshot::Ptr SnapshotsManager::loadSnapshot (const juce::String& name, juce::Result* outcome)
{
    const auto loaded = loadSnapshots (juce::StringArray (name), outcome);
    return loaded.empty() ? nullptr : loaded.front();
}

std::vector<Snapshot::Ptr> SnapshotsManager::loadSnapshots (const juce::StringArray& names, juce::Result* outcome,
                                                            std::optional<juce::uint32> onlyInSession)
{
    std::vector<Snapshot::Ptr> loaded;
    report (outcome, juce::Result::ok());

    // Only names that are not loaded yet, each once: with none left the file is not read.
    juce::StringArray wanted;

    {
        const juce::ScopedLock sl (lock);

        if (onlyInSession.has_value() && *onlyInSession != session)
            return {};

        std::unordered_set<juce::String> seen;

        for (auto* snapshot : snapshots)
            seen.insert (snapshot->getName());

        for (auto& name : names)
            if (seen.insert (name).second)
                wanted.add (name);
    }

    if (wanted.isEmpty())
        return {};

    {
        SnapshotsFile file;

        if (! report (outcome, file.openForReading()))
            return {};

        auto* root = file.getDocument();

        if (root == nullptr)
            return {};

        const auto elements = SnapshotsFile::findElements (*root, wanted);

        // Under the file's lock: no name changes meanwhile, but another thread of this
        // process may be loading too, and a name is never loaded twice.
        const juce::ScopedLock sl (lock);

        // The editors that wanted it closed while the file was read.
        if (onlyInSession.has_value() && *onlyInSession != session)
            return {};

        for (size_t i = 0; i < elements.size(); ++i)
        {
            if (elements[i] == nullptr || isNameLoaded (wanted[(int) i]))
                continue;

            Snapshot::Ptr snapshot (new Snapshot (wanted[(int) i], SnapshotsXml::readColour (*elements[i]), readPoints (*elements[i])));
            snapshots.add (snapshot);
            queueNotification (Change::added, snapshot.get());
            loaded.push_back (std::move (snapshot));
        }
    }

    deliverNotifications();
    return loaded;
}

bool SnapshotsManager::deleteSnapshot (Snapshot* snapshot, juce::Result* outcome)
{
    return changeStoredSnapshot (snapshot,
                                 [] (juce::XmlElement& root, juce::XmlElement* element)
                                 {
                                     root.removeChildElement (element, true);
                                 },
                                 [this, snapshot] { unload (snapshot); },
                                 outcome);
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

bool SnapshotsManager::setSnapshotColour (Snapshot* snapshot, juce::Colour newColour, juce::Result* outcome)
{
    return changeStoredSnapshot (snapshot,
                                 [newColour] (juce::XmlElement&, juce::XmlElement* element)
                                 {
                                     element->setAttribute (SnapshotsXml::colourAttribute, newColour.toString());
                                 },
                                 [this, snapshot, newColour]
                                 {
                                     snapshot->setColour (newColour);
                                     queueNotification (Change::changed, snapshot);
                                 },
                                 outcome);
}

bool SnapshotsManager::renameSnapshot (Snapshot* snapshot, const juce::String& newName, juce::Result* outcome)
{
    auto finalName = newName;
    juce::StringArray loadedNames;

    return changeStoredSnapshot (snapshot,
                                 [&finalName, &loadedNames] (juce::XmlElement& root, juce::XmlElement* element)
                                 {
                                     while (SnapshotsFile::findElement (root, finalName) != nullptr || loadedNames.contains (finalName))
                                         finalName << " Alt";

                                     element->setAttribute (SnapshotsXml::nameAttribute, finalName);
                                 },
                                 [this, snapshot, &finalName]
                                 {
                                     snapshot->setName (finalName);
                                     queueNotification (Change::changed, snapshot);
                                 },
                                 outcome,
                                 &loadedNames);
}

bool SnapshotsManager::changeStoredSnapshot (Snapshot* snapshot,
                                             const std::function<void (juce::XmlElement&, juce::XmlElement*)>& editFile,
                                             const std::function<void()>& updateMemory,
                                             juce::Result* outcome,
                                             juce::StringArray* loadedNames)
{
    // Kept alive while this works on it, whatever another thread unloads meanwhile.
    Snapshot::Ptr keptAlive;

    {
        const juce::ScopedLock sl (lock);

        if (! isLoaded (snapshot))
            return report (outcome, juce::Result::fail (notLoadedText));

        keptAlive = snapshot;
    }

    {
        SnapshotsFile file;

        if (! report (outcome, file.openForChange()))
            return false;

        // Names change only under the file's exclusive lock, so the snapshot's is stable
        // here, and so are the loaded names.
        {
            const juce::ScopedLock sl (lock);

            if (! isLoaded (snapshot))
                return report (outcome, juce::Result::fail (notLoadedText));
        }

        if (loadedNames != nullptr)
            *loadedNames = getLoadedNames();

        auto& root = *file.getDocument();
        const auto name = snapshot->getName();
        auto* element = SnapshotsFile::findElement (root, name);

        if (element == nullptr)
        {
            // Another program deleted or renamed it: what is shown must go too, or it
            // would be saved with projects under a name that is stored nowhere. The
            // listeners hear of it later: the caller may be the very row that shows it.
            {
                const juce::ScopedLock sl (lock);

                if (isLoaded (snapshot))
                    unload (snapshot);
            }

            postNotifications();
            return report (outcome, notStored (name, file.getPath()));
        }

        // Whether the change makes the file larger, for the advice when it is too large.
        const auto sizeBefore = SnapshotsFile::getWrittenSize (*element);
        editFile (root, element);
        const auto sizeAfter = root.containsChildElement (element) ? SnapshotsFile::getWrittenSize (*element) : 0;

        if (! report (outcome, file.write (sizeAfter > sizeBefore)))
            return false;

        const juce::ScopedLock sl (lock);

        // Unloaded on another thread meanwhile: the file is changed, and nothing else.
        if (isLoaded (snapshot))
            updateMemory();
    }

    deliverNotifications();
    return true;
}

void SnapshotsManager::reportFailure (const juce::String& title, const juce::String& reason)
{
    {
        const juce::ScopedLock sl (lock);

        if (listeners.isEmpty())
            return;

        Notification notification { Change::failed, nullptr, listeners, title, reason };
        pendingNotifications.push_back (std::move (notification));
    }

    deliverNotifications();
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

juce::StringArray SnapshotsManager::getLoadedNames() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray names;

    for (auto* snapshot : snapshots)
        names.add (snapshot->getName());

    return names;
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
        pendingNotifications.push_back ({ change, snapshot, listeners, {}, {} });
}

void SnapshotsManager::deliverNotifications()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        dispatchPendingNotifications();
    else
        postNotifications();
}

void SnapshotsManager::postNotifications()
{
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
                case Change::failed:  listener->storeFailed (notification.title, notification.reason); break;
            }
        }
    }
}
