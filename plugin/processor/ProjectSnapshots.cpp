#include "ProjectSnapshots.h"
#include "snapshots/SnapshotsManager.h"

#include <unordered_set>

namespace
{
    juce::StringArray loadedNames()
    {
        juce::StringArray result;

        for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
            result.add (snapshot->getName());

        return result;
    }

    /** The names of `more` that `names` lacks, appended to it in their order, each once;
        linear, as a state may name thousands.
    */
    void appendMissing (juce::StringArray& names, const juce::StringArray& more)
    {
        std::unordered_set<juce::String> seen (names.begin(), names.end());

        for (auto& name : more)
            if (seen.insert (name).second)
                names.add (name);
    }
}

//==============================================================================
juce::StringArray ProjectSnapshots::getNames() const
{
    const juce::ScopedLock sl (lock);
    return numOpenEditors > 0 ? getShownNames() : names;
}

juce::StringArray ProjectSnapshots::getShownNames() const
{
    auto shown = loadedNames();
    appendMissing (shown, unloaded);
    return shown;
}

juce::Result ProjectSnapshots::restore (const juce::StringArray& restoredNames)
{
    Load request;
    appendMissing (request.wanted, restoredNames);

    {
        const juce::ScopedLock sl (lock);
        names = request.wanted;

        // The project shows them from now on, loaded or not: a save, or its editor
        // closing, while the file is still being read keeps them.
        unloaded = request.wanted;
        request.generation = ++generation;

        // Loaded only while editors show the store, and only for as long: one finishing
        // after the last of them closed leaves nothing behind. Decided under the lock, so
        // an editor of this processor opening meanwhile either finds the new names or
        // leaves the loading to this restore.
        request.session = SnapshotsManager::getInstance()->getShownSession();
    }

    if (! request.session.has_value() || request.wanted.isEmpty())
        return juce::Result::ok();

    return load (request);
}

juce::Result ProjectSnapshots::editorOpened()
{
    Load request;

    {
        const juce::ScopedLock sl (lock);

        if (++numOpenEditors > 1)
            return juce::Result::ok();

        request.wanted = names;
        request.generation = generation;
        unloaded = names;
    }

    if (request.wanted.isEmpty())
        return juce::Result::ok();

    // The editor opening holds the store: no session to check.
    return load (request);
}

juce::Result ProjectSnapshots::adopt (const juce::String& name)
{
    Load request;
    request.wanted.add (name);

    {
        const juce::ScopedLock sl (lock);
        request.generation = generation;

        if (numOpenEditors > 0)
        {
            // Shown from now on, even if the file is busy and it loads only later.
            appendMissing (unloaded, request.wanted);
        }
        else
        {
            appendMissing (names, request.wanted);

            // Nothing shows the store: loading now would leave it there for the next
            // editor of another project to show and save.
            request.session = SnapshotsManager::getInstance()->getShownSession();

            if (! request.session.has_value())
                return juce::Result::ok();
        }
    }

    return load (request);
}

juce::Result ProjectSnapshots::load (const Load& request)
{
    auto outcome = juce::Result::ok();
    auto& store = *SnapshotsManager::getInstance();
    store.loadSnapshots (request.wanted, &outcome, request.session);

    // The editors that wanted it have closed: what was read counts for nothing.
    if (request.session.has_value() && *request.session != store.getSession())
        return outcome;

    const auto loaded = loadedNames();
    const std::unordered_set<juce::String> loadedSet (loaded.begin(), loaded.end());
    bool foundGone = false;

    {
        const juce::ScopedLock sl (lock);

        // A restore or a last close since then has had its own say; with no editor of
        // the processor open, the names are kept whole anyway.
        if (request.generation != generation || numOpenEditors == 0)
            return outcome;

        for (auto& name : request.wanted)
        {
            if (loadedSet.count (name) != 0)
            {
                unloaded.removeString (name);
            }
            else if (outcome.wasOk() && unloaded.contains (name))
            {
                // Read, and not there: the file no longer holds it.
                unloaded.removeString (name);
                noLongerStored.addIfNotAlreadyThere (name);
                foundGone = true;
            }
        }
    }

    if (foundGone && onNamesNoLongerStored != nullptr)
        onNamesNoLongerStored();

    return outcome;
}

void ProjectSnapshots::editorClosed()
{
    const juce::ScopedLock sl (lock);
    jassert (numOpenEditors > 0);   // every editorClosed() follows an editorOpened()

    if (--numOpenEditors > 0)
        return;

    names = getShownNames();
    unloaded.clearQuick();
    ++generation;
}

juce::StringArray ProjectSnapshots::takeNamesNoLongerStored()
{
    const juce::ScopedLock sl (lock);
    juce::StringArray taken;
    taken.swapWith (noLongerStored);
    return taken;
}

bool ProjectSnapshots::hasOpenEditor() const
{
    const juce::ScopedLock sl (lock);
    return numOpenEditors > 0;
}
