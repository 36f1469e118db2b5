#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/widgets/ColourButton.h>
#include <kx/widgets/CrossButton.h>
#include <kx/widgets/DeleteButton.h>

#include "Snapshot.h"

#include <functional>

//==============================================================================
/**
    One row of the snapshot list: a legend sample in the snapshot's colour, its name
    (renamed by double-clicking it and typing) and three small buttons: a colour drop
    that recolours the snapshot, a waste bin that deletes it and a cross that unloads
    it. The row handles renaming and recolouring itself; the bin and the cross are
    handled by the listener given to the constructor (the list).

    The row keeps its snapshot alive (Snapshot::Ptr), so it never reaches a dead one;
    the store ignores changes to a snapshot that it no longer holds.

    Message thread only.
*/
class SnapshotsListItem  : public juce::Component,
                           private juce::Label::Listener,
                           private kx::ColourButton::Listener
{
public:
    //==============================================================================
    /** A row for the snapshot; the delete and cross buttons report to buttonListener,
        which must outlive the row.
    */
    SnapshotsListItem (Snapshot::Ptr snapshot, juce::Button::Listener* buttonListener);
    ~SnapshotsListItem() override;

    //==============================================================================
    /** The snapshot the row shows. */
    Snapshot* getSnapshot() const noexcept              { return snapshot.get(); }

    /** Sets the component's name and shows it in the label, without notification; an
        edit in progress is dropped.
    */
    void setName (const juce::String& newName) override;

    /** Takes the snapshot's current colour for the legend sample and the three buttons.
        The name keeps the colours it was given when the row was built.
    */
    void updateColour();

    /** The width at which the label is exactly as wide as its text: the text's width
        rounded up, plus the swatch, the buttons, the gaps and the label's insets (68 px).
    */
    int getPreferredWidth() const;

    /** Called when a rename or recolour could not be stored, with what was not done and
        the store's reason in plain words.
    */
    std::function<void (const juce::String& title, const juce::String& reason)> onStoreFailure;

    //==============================================================================
    juce::Label& getNameLabel() noexcept                { return nameLabel; }
    kx::ColourButton& getColourButton() noexcept        { return colourButton; }
    kx::DeleteButton& getDeleteButton() noexcept        { return deleteButton; }
    kx::CrossButton& getCrossButton() noexcept          { return crossButton; }
    juce::Rectangle<int> getSwatchBounds() const noexcept  { return swatchBounds; }

    //==============================================================================
    using juce::Component::colourChanged;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void labelTextChanged (juce::Label*) override;
    void colourChanged (juce::Colour) override;
    void reportFailure (const juce::String& title, const juce::Result& outcome);

    //==============================================================================
    Snapshot::Ptr snapshot;
    juce::Rectangle<int> swatchBounds;
    juce::Colour colour;
    juce::Label nameLabel;
    kx::ColourButton colourButton { {} };
    kx::DeleteButton deleteButton { {} };
    kx::CrossButton crossButton { {} };

    static constexpr int colourButtonSize = 12, swatchWidth = 15, crossButtonSize = 10, deleteButtonSize = 12;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsListItem)
};
