#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

//==============================================================================
/**
    The snapshots a project shows, by name: what the state the host saves with the
    project lists.

    While an editor of the processor is open, the project shows what the editor shows:
    the snapshots loaded in the process-wide store, followed by those of its own that the
    store has not read (yet): a restore still loading, or a file that could not be read.
    While none is open it keeps the names it last had: those of the state the host
    restored, or those shown when its last editor closed. The store lets its snapshots
    go when the last editor of the process closes; the names stay here, and the next
    editor to open loads them again. Only a change that an editor shows (a user's action,
    or a restore) changes them.

    A restore loads the named snapshots at once while an editor anywhere in the process
    shows the store (holds a SnapshotsManager::EditorReference); otherwise nothing would show them, and they load when an editor of
    the processor opens. A load that is still reading the file when the last editor of
    the process closes leaves nothing in the store, and the restored names stay the
    project's.

    Names the snapshot file no longer holds (another project or program deleted or
    renamed them) leave the project when an editor first shows it; the editor says which
    (takeNamesNoLongerStored()).

    Thread: any, but editorOpened(), editorClosed() and adopt() are for the message thread.
    A lock of its own guards the names; it is held while the store's list is read, never
    across the snapshot file.
*/
class ProjectSnapshots
{
public:
    //==============================================================================
    ProjectSnapshots() = default;

    /** The names the saved state lists, in order, each once. Any thread. */
    juce::StringArray getNames() const;

    /** The names of a state the host restored become the project's, each once, in their
        order. While an editor of the process is open they are loaded into the store; the
        outcome says why they could not be, and those names are kept all the same. An
        empty list touches no file. Any thread.
    */
    juce::Result restore (const juce::StringArray& names);

    /** An editor of the processor has opened: the first loads the project's names into
        the store, which reads the file only for names not loaded yet. When the file
        cannot be read the names are kept and the outcome says why. Message thread.
    */
    juce::Result editorOpened();

    /** An editor of the processor is closing, before the store may let its snapshots go:
        when it is the last, the names shown become the project's. Message thread.
    */
    void editorClosed();

    /** A snapshot the user chose for this project when none of its editors may be open
        (a "Load..." choice carried out after its page went, a recording stored late)
        becomes the project's. While an editor of the processor is open it is loaded into
        the store, as the editor would; otherwise its name joins the project's, to load
        when an editor next opens, and it is loaded into the store only while another
        editor of the process shows it. A name already the project's is not added twice.
        The outcome says why it could not be loaded; the name is kept all the same.
        Message thread.
    */
    juce::Result adopt (const juce::String& name);

    /** True while an editor of the processor is open: what the store loads then is
        the project's. Any thread.
    */
    bool hasOpenEditor() const;

    //==============================================================================
    /** The project's names that the snapshot file was found not to hold when an editor
        of the processor loaded them, in the project's order; each is handed out once,
        and the project no longer names it. Any thread.
    */
    juce::StringArray takeNamesNoLongerStored();

    /** Called, on any thread, when a restore finds names the file no longer holds while
        an editor of the processor is open, so that the editor can say so. Set it before
        the processor is used.
    */
    std::function<void()> onNamesNoLongerStored;

private:
    //==============================================================================
    struct Load
    {
        juce::StringArray wanted;
        juce::uint32 generation = 0;
        std::optional<juce::uint32> session;   // of the store, for a load no editor of this processor waits for
    };

    juce::StringArray getShownNames() const;                               // under lock
    juce::Result load (const Load&);

    mutable juce::CriticalSection lock;
    juce::StringArray names;            // the project's while no editor of it is open
    juce::StringArray unloaded;         // the project's that the store has not read, while an editor is open
    juce::StringArray noLongerStored;   // for the editor to report
    int numOpenEditors = 0;
    juce::uint32 generation = 0;        // changes with every restore and last close

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectSnapshots)
};
