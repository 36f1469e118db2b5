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
    juce::StringArray wanted;
    appendMissing (wanted, restoredNames);

    juce::uint32 generationOfLoad = 0;
    bool shown = false;

    {
        const juce::ScopedLock sl (lock);
        names = wanted;
        unloaded.clearQuick();
        generationOfLoad = ++generation;

        // Decided under the lock, so an editor of this processor opening meanwhile either
        // finds the new names or leaves the loading to this restore.
        shown = numOpenEditors > 0 || numOpenEditorsInProcess.load() > 0;
    }

    if (! shown || wanted.isEmpty())
        return juce::Result::ok();

    auto outcome = juce::Result::ok();
    SnapshotsManager::getInstance()->loadSnapshots (wanted, &outcome);

    if (outcome.failed())
        keepUnloaded (wanted, generationOfLoad);

    return outcome;
}

juce::Result ProjectSnapshots::editorOpened()
{
    ++numOpenEditorsInProcess;

    juce::StringArray wanted;
    juce::uint32 generationOfLoad = 0;

    {
        const juce::ScopedLock sl (lock);

        if (++numOpenEditors > 1)
            return juce::Result::ok();

        wanted = names;
        generationOfLoad = generation;
    }

    auto outcome = juce::Result::ok();

    if (wanted.isEmpty())
        return outcome;

    SnapshotsManager::getInstance()->loadSnapshots (wanted, &outcome);

    if (outcome.failed())
        keepUnloaded (wanted, generationOfLoad);

    return outcome;
}

void ProjectSnapshots::keepUnloaded (const juce::StringArray& wanted, juce::uint32 generationOfLoad)
{
    const juce::ScopedLock sl (lock);

    // A restore or a last close since then has had its own say; with no editor open,
    // the names are kept whole anyway.
    if (generationOfLoad != generation || numOpenEditors == 0)
        return;

    const auto loaded = loadedNames();
    const std::unordered_set<juce::String> loadedSet (loaded.begin(), loaded.end());
    unloaded.clearQuick();

    for (auto& name : wanted)
        if (loadedSet.count (name) == 0)
            unloaded.add (name);
}

void ProjectSnapshots::editorClosed()
{
    --numOpenEditorsInProcess;

    const juce::ScopedLock sl (lock);
    jassert (numOpenEditors > 0);   // every editorClosed() follows an editorOpened()

    if (--numOpenEditors > 0)
        return;

    names = getShownNames();
    unloaded.clearQuick();
    ++generation;
}

juce::Result ProjectSnapshots::adopt (const juce::String& name)
{
    juce::uint32 generationOfLoad = 0;
    juce::StringArray wanted;

    {
        const juce::ScopedLock sl (lock);

        if (numOpenEditors == 0)
        {
            if (! names.contains (name))
                names.add (name);

            // Nothing shows the store: loading now would leave it there for the next
            // editor of another project to show and save.
            if (numOpenEditorsInProcess.load() == 0)
                return juce::Result::ok();
        }
        else
        {
            // Shown from now on, even if the file is busy and it loads only later.
            if (! unloaded.contains (name))
                unloaded.add (name);
        }

        wanted = getShownNames();
        generationOfLoad = generation;
    }

    auto outcome = juce::Result::ok();
    SnapshotsManager::getInstance()->loadSnapshot (name, &outcome);
    keepUnloaded (wanted, generationOfLoad);
    return outcome;
}

bool ProjectSnapshots::hasOpenEditor() const
{
    const juce::ScopedLock sl (lock);
    return numOpenEditors > 0;
}
