#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "SnapshotsListItem.h"
#include "SnapshotsManager.h"

#include <functional>
#include <memory>

//==============================================================================
/**
    The legend of the loaded snapshots, over the top right corner of the analysers: one
    row (SnapshotsListItem) per snapshot the store holds, in the order they were loaded,
    20 px high with 5 px between them, in a right-aligned column as wide as the widest
    row wants (at least 50 px, at most the list's width).

    It follows the snapshot store from its construction to its destruction: rows appear
    when snapshots are loaded, take the new name when one is renamed, and go when one is
    unloaded or deleted, here or in any other editor. A row's cross unloads its snapshot
    at once; its bin asks first, in an OK/Cancel box that the list owns: closing the list
    closes the box, and an answer given after the row or its snapshot went does nothing.

    The list itself paints nothing and lets clicks through to what lies beneath; only
    its rows take the mouse.

    Message thread only.
*/
class SnapshotsListComponent  : public juce::Component,
                                private juce::Button::Listener,
                                private SnapshotsManager::Listener
{
public:
    //==============================================================================
    /** Registers with the snapshot store and shows a row for every snapshot it holds. */
    SnapshotsListComponent();

    /** Leaves the store and closes an open confirmation without acting on it. */
    ~SnapshotsListComponent() override;

    //==============================================================================
    /** The area the rows cover, in the parent's coordinates: as wide as the rows column,
        from the list's top to the last row's bottom (no higher than the list); no
        height while there are no rows.
    */
    juce::Rectangle<int> getRowsBounds() const;

    /** The width the rows column wants: the widest row's preferred width, at least 50. */
    int getRowsWidth() const noexcept                       { return rowsWidth; }

    int getNumRows() const noexcept                         { return rows.size(); }
    SnapshotsListItem* getRow (int index) const noexcept    { return rows[index]; }

    /** The delete confirmation while it is open, otherwise null. */
    juce::AlertWindow* getDeleteConfirmation() const noexcept  { return deleteConfirmation.get(); }

    /** Called when a delete, rename or recolour asked for in a row could not be stored,
        with what was not done and the store's reason in plain words.
    */
    std::function<void (const juce::String& title, const juce::String& reason)> onStoreFailure;

    //==============================================================================
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void buttonClicked (juce::Button*) override;

    void snapshotAdded (Snapshot*) override;
    void snapshotChanged (Snapshot*) override;
    void snapshotRemoved (Snapshot*) override;

    void addRow (Snapshot::Ptr);
    void removeRowsOf (const Snapshot*);
    void unload (SnapshotsListItem&);
    void askToDelete (SnapshotsListItem&);
    void deletionAnswered (int confirmationNumber, int result);

    //==============================================================================
    juce::OwnedArray<SnapshotsListItem> rows;
    int rowsWidth = minRowsWidth;

    std::unique_ptr<juce::AlertWindow> deleteConfirmation;
    juce::Component::SafePointer<SnapshotsListItem> rowToDelete;
    Snapshot::Ptr snapshotToDelete;
    int numConfirmationsShown = 0;

    static constexpr int minRowsWidth = 50, rowHeight = 20, rowGap = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsListComponent)
};
