/*
 * Builds and runs one row of the snapshot legend: a painted swatch, an editable name label and
 * three buttons. Renames and recolours go from the row straight to SnapshotsManager, and any
 * failure is passed on through onStoreFailure. Delete and cross clicks go only to the listener
 * given to the constructor. resized sets swatchBounds, which paint draws into. getPreferredWidth
 * mirrors resized's fixed widths so that the list can size its column.
 */
#include "SnapshotsListItem.h"
#include "SnapshotsManager.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>

#include <cmath>

//==============================================================================
SnapshotsListItem::SnapshotsListItem (Snapshot::Ptr snapshotToShow, juce::Button::Listener* buttonListener)
    : snapshot (std::move (snapshotToShow)),
      colour (snapshot->getColour())
{
    addAndMakeVisible (nameLabel);
    nameLabel.setText (snapshot->getName(), juce::dontSendNotification);
    // A double-click starts editing, and losing focus commits the edit instead of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.setJustificationType (juce::Justification::centredLeft);

    // The label hands these to its text editor while the name is edited.
    const auto textColour = colour.interpolatedWith (juce::Colours::white, 0.6f);
    nameLabel.setColour (juce::Label::textColourId, textColour);
    // A transparent outline hides the editor's border, so editing looks like the plain label.
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour());
    nameLabel.setColour (juce::Label::textWhenEditingColourId, textColour);
    nameLabel.setColour (juce::TextEditor::highlightColourId, colour.withAlpha ((juce::uint8) 0x3f));
    nameLabel.setColour (juce::CaretComponent::caretColourId, colour);

    nameLabel.setFont (kx::getOpenSansFont (14.0f));
    // The label's change notice drives labelTextChanged.
    nameLabel.addListener (this);

    addAndMakeVisible (colourButton);
    colourButton.addListener (this);

    addAndMakeVisible (deleteButton);
    // Delete and cross are not handled here; their clicks reach only buttonListener.
    deleteButton.addListener (buttonListener);

    addAndMakeVisible (crossButton);
    crossButton.addListener (buttonListener);

    updateColour();
}

SnapshotsListItem::~SnapshotsListItem()
{
    nameLabel.removeListener (this);
    colourButton.removeListener (this);
}

//==============================================================================
void SnapshotsListItem::setName (const juce::String& newName)
{
    // The list calls this from its change notice after a successful rename.
    juce::Component::setName (newName);
    nameLabel.setText (newName, juce::dontSendNotification);
}

void SnapshotsListItem::updateColour()
{
    // Re-read from the snapshot, so after a refused recolour the buttons return to the stored
    // colour.
    colour = snapshot->getColour();

    for (auto* button : std::initializer_list<juce::Button*> { &colourButton, &deleteButton, &crossButton })
        button->setColour (juce::TextButton::buttonColourId, colour);

    repaint();
}

int SnapshotsListItem::getPreferredWidth() const
{
    const auto textWidth = (int) std::ceil (nameLabel.getFont().getStringWidthFloat (nameLabel.getText()));
    // The 19 is the 5 and 4 px gaps between buttons plus the 5 px trimmed on each side of the
    // label; for example, text 40.3 px wide gives 41 + 68 = 109.
    return textWidth + colourButtonSize + swatchWidth + crossButtonSize + deleteButtonSize + 19;
}

//==============================================================================
void SnapshotsListItem::labelTextChanged (juce::Label* label)
{
    if (label != &nameLabel)
        return;

    const auto text = nameLabel.getText();

    // An empty name, or one the store could not write, leaves the snapshot as it was.
    // A rename that succeeds reaches every row through the store's change notice.
    if (text.isEmpty())
    {
        nameLabel.setText (snapshot->getName(), juce::dontSendNotification);
        return;
    }

    auto outcome = juce::Result::ok();

    // The store may append " Alt" to a name that is taken, so the final name can differ from what
    // was typed.
    if (! SnapshotsManager::getInstance()->renameSnapshot (snapshot.get(), text, &outcome))
    {
        nameLabel.setText (snapshot->getName(), juce::dontSendNotification);
        reportFailure ("The snapshot was not renamed", outcome);
    }
}

void SnapshotsListItem::colourChanged (juce::Colour newColour)
{
    auto outcome = juce::Result::ok();

    if (! SnapshotsManager::getInstance()->setSnapshotColour (snapshot.get(), newColour, &outcome))
        reportFailure ("The colour was not changed", outcome);

    // Runs on success or failure, showing whichever colour the snapshot now holds.
    updateColour();
}

void SnapshotsListItem::reportFailure (const juce::String& title, const juce::Result& outcome)
{
    if (onStoreFailure != nullptr)
        onStoreFailure (title, outcome.getErrorMessage());
}

//==============================================================================
void SnapshotsListItem::paint (juce::Graphics& g)
{
    // The legend sample: a dark bar with a line of the curve's colour, as the overlay
    // strokes its curves.
    const auto bar = swatchBounds.withSizeKeepingCentre (swatchBounds.getWidth(), 3);

    g.setColour (kx::Colours::darkBackground);
    g.fillRect (bar);

    g.setColour (colour);
    // Inside the 3 px dark bar, this leaves a one-pixel line of colour, 13 px wide at the 15 px
    // swatch width.
    g.fillRect (bar.reduced (1));
}

void SnapshotsListItem::resized()
{
    auto b = getLocalBounds();

    // Buttons are laid out from the right and centred vertically; the cross sits at the far edge.
    crossButton.setBounds (b.removeFromRight (crossButtonSize).withSizeKeepingCentre (crossButtonSize, crossButtonSize));
    b.removeFromRight (5);
    deleteButton.setBounds (b.removeFromRight (deleteButtonSize).withSizeKeepingCentre (deleteButtonSize, deleteButtonSize));
    b.removeFromRight (4);
    colourButton.setBounds (b.removeFromRight (colourButtonSize).withSizeKeepingCentre (colourButtonSize, colourButtonSize));
    // The swatch takes the left end of what remains, and paint reads it.
    swatchBounds = b.removeFromLeft (swatchWidth);
    nameLabel.setBounds (b.reduced (5, 0));
}
