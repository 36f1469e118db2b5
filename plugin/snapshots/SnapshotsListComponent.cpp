#include "SnapshotsListComponent.h"

#include <kx/core/ProductInfo.h>

//==============================================================================
SnapshotsListComponent::SnapshotsListComponent()
{
    setInterceptsMouseClicks (false, true);

    // The snapshots loaded at the moment of registering: every later change arrives as
    // a notice, so no snapshot is missed or shown twice.
    for (auto& snapshot : SnapshotsManager::getInstance()->addListener (this))
        addRow (snapshot);

    resized();
}

SnapshotsListComponent::~SnapshotsListComponent()
{
    SnapshotsManager::getInstance()->removeListener (this);

    // Its answer, delivered later, finds the list gone and does nothing.
    deleteConfirmation.reset();
}

//==============================================================================
juce::Rectangle<int> SnapshotsListComponent::getRowsBounds() const
{
    const auto c = juce::jmin (getWidth(), rowsWidth);
    const auto height = rows.isEmpty() ? 0 : juce::jmin (getHeight(), rows.getLast()->getBottom());

    return { getX() + getWidth() - c, getY(), c, height };
}

void SnapshotsListComponent::resized()
{
    rowsWidth = minRowsWidth;

    for (auto* row : rows)
        rowsWidth = juce::jmax (rowsWidth, row->getPreferredWidth());

    if (rows.isEmpty())
        return;

    const auto w = getWidth();
    const auto c = juce::jmin (w, rowsWidth);

    juce::Grid grid;
    grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
    grid.rowGap = juce::Grid::Px (rowGap);
    grid.columnGap = juce::Grid::Px (0);

    for (auto* row : rows)
    {
        grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Px (rowHeight)));
        grid.items.add (juce::GridItem (*row));
    }

    grid.performLayout ({ w - c, 0, c, getHeight() });
}

//==============================================================================
void SnapshotsListComponent::buttonClicked (juce::Button* button)
{
    for (auto* row : rows)
    {
        if (button == &row->getCrossButton())
        {
            unload (*row);
            return;
        }

        if (button == &row->getDeleteButton())
        {
            askToDelete (*row);
            return;
        }
    }
}

void SnapshotsListComponent::unload (SnapshotsListItem& row)
{
    const Snapshot::Ptr snapshot (row.getSnapshot());

    // The store's notice normally removes the row; a snapshot the store no longer holds
    // has nothing left to unload, and its row goes all the same.
    SnapshotsManager::getInstance()->removeSnapshot (snapshot.get());
    removeRowsOf (snapshot.get());
}

void SnapshotsListComponent::askToDelete (SnapshotsListItem& row)
{
    // One question at a time: the open box keeps its row.
    if (deleteConfirmation != nullptr)
    {
        deleteConfirmation->toFront (true);
        return;
    }

    const auto title = "Delete " + row.getSnapshot()->getName() + "?";
    const auto message = juce::String ("Are you sure you want to permanently delete this snapshot?\n\n"
                                       "The snapshot will be deleted from your system and you won't be able to use it "
                                       "again in any instance of ")
                         + kx::product::name + "!";

    auto& lf = getLookAndFeel();
    deleteConfirmation.reset (lf.createAlertWindow (title, message, "OK", "Cancel", {},
                                                    juce::MessageBoxIconType::NoIcon, 2, nullptr));
    deleteConfirmation->setLookAndFeel (&lf);

    rowToDelete = &row;
    snapshotToDelete = row.getSnapshot();

    // Modal loops are off, so the answer comes later, when anything may have changed:
    // the list may be gone, and the row or its snapshot with it.
    const auto number = ++numConfirmationsShown;

    deleteConfirmation->enterModalState (true,
                                         juce::ModalCallbackFunction::create ([list = SafePointer<SnapshotsListComponent> (this), number] (int result)
                                                                              {
                                                                                  if (list != nullptr)
                                                                                      list->deletionAnswered (number, result);
                                                                              }),
                                         false);
}

void SnapshotsListComponent::deletionAnswered (int confirmationNumber, int result)
{
    if (confirmationNumber != numConfirmationsShown || deleteConfirmation == nullptr)
        return;

    const auto row = rowToDelete;
    const auto snapshot = std::move (snapshotToDelete);
    rowToDelete = nullptr;
    deleteConfirmation.reset();

    // OK acts only on the row that asked, still showing its snapshot; the store refuses
    // a snapshot that it no longer holds.
    if (result != 1 || row == nullptr || ! rows.contains (row.getComponent()) || row->getSnapshot() != snapshot.get())
        return;

    auto outcome = juce::Result::ok();

    if (SnapshotsManager::getInstance()->deleteSnapshot (snapshot.get(), &outcome))
        removeRowsOf (snapshot.get());
    else if (onStoreFailure != nullptr)
        onStoreFailure ("The snapshot was not deleted", outcome.getErrorMessage());
}

//==============================================================================
void SnapshotsListComponent::snapshotAdded (Snapshot* snapshot)
{
    addRow (snapshot);
}

void SnapshotsListComponent::snapshotChanged (Snapshot* snapshot)
{
    // Only the name follows the store: a recolour reaches the row whose colour button
    // made it.
    for (auto* row : rows)
        if (row->getSnapshot() == snapshot)
            row->setName (snapshot->getName());

    resized();
}

void SnapshotsListComponent::snapshotRemoved (Snapshot* snapshot)
{
    removeRowsOf (snapshot);
}

//==============================================================================
void SnapshotsListComponent::addRow (Snapshot::Ptr snapshot)
{
    for (auto* row : rows)
        if (row->getSnapshot() == snapshot.get())
            return;

    auto* row = rows.add (new SnapshotsListItem (std::move (snapshot), this));
    addAndMakeVisible (row);

    row->onStoreFailure = [this] (const juce::String& title, const juce::String& reason)
    {
        if (onStoreFailure != nullptr)
            onStoreFailure (title, reason);
    };

    resized();
}

void SnapshotsListComponent::removeRowsOf (const Snapshot* snapshot)
{
    auto removed = false;

    for (int i = rows.size(); --i >= 0;)
    {
        if (rows.getUnchecked (i)->getSnapshot() == snapshot)
        {
            rows.remove (i);
            removed = true;
        }
    }

    if (removed)
        resized();
}
