/*
 * Shows a bar's presets as numbered, striped rows and turns clicks into the bar's selection and
 * button states. Each row is one bar.rowHeight tall. While the name editor is visible it takes the
 * first row, and every preset index is read one row lower. Mouse handlers map y to a preset index
 * through getPresetIndexAt. The bar's new, load, save and delete buttons arrive through
 * buttonClicked and act on bar.selectedIndex. Return in the editor saves under the typed name and
 * then looks that name up again in bar.presetNames to select it.
 */
#include <kx/application/PresetList.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/application/PresetBar.h>

#include <cmath>

namespace kx
{

namespace
{
    // Green taken 40% of the way towards black.
    const juce::Colour selectedRowColour = Colours::green.interpolatedWith (juce::Colours::black, 0.4f);
}

//==============================================================================
PresetList::PresetList (PresetBar& owner)
    : bar (owner)
{
    // The font matches the one paint() uses for the preset names.
    nameEditor.setFont (getOpenSansFont (14.0f));
    nameEditor.setTextToShowWhenEmpty ("Preset Name...", Colours::grey);
    nameEditor.addListener (this);
    // Added hidden: the editor only appears when the new button is clicked.
    addChildComponent (nameEditor);
}

PresetList::~PresetList()
{
    // The editor is a member, so it still exists here and the listener can be removed before it is
    // destroyed.
    nameEditor.removeListener (this);
}

//==============================================================================
void PresetList::shownChanged (int shown)
{
    // Only an empty list clears the selection; any other count leaves it as it is.
    if (shown != 0)
        return;

    bar.selectedIndex = -1;
    bar.setEditingButtonsEnabled (false);
}

int PresetList::getEditorRows() const noexcept
{
    // While the editor is shown, the presets are drawn one row lower.
    return nameEditor.isVisible() ? 1 : 0;
}

int PresetList::getPresetIndexAt (float y) const noexcept
{
    // With a rowHeight of 20 and the editor shown, y = 45 gives floor(2.25) - 1 = 1 and y = 10
    // gives -1. A y below the last preset gives an index at or past presetNames.size().
    return (int) std::floor (y / (float) bar.rowHeight) - getEditorRows();
}

//==============================================================================
void PresetList::mouseMove (const juce::MouseEvent& event)
{
    // The index may lie outside the presets; paint() highlights only rows that hold a preset.
    hoveredRow = getPresetIndexAt ((float) event.y);
    repaint();
}

void PresetList::mouseExit (const juce::MouseEvent&)
{
    hoveredRow = -1;
    repaint();
}

void PresetList::mouseDown (const juce::MouseEvent& event)
{
    const auto index = getPresetIndexAt ((float) event.y);
    // A click on the editor's row or on empty rows below the presets selects nothing.
    bar.selectedIndex = juce::isPositiveAndBelow (index, bar.presetNames.size()) ? index : -1;
    bar.setEditingButtonsEnabled (bar.selectedIndex >= 0);
    repaint();
}

//==============================================================================
void PresetList::buttonClicked (juce::Button* button)
{
    if (button == &bar.newButton)
    {
        // Showing the editor makes getEditorRows() return 1, so resized() below grows the list by
        // a row and places the editor.
        nameEditor.setVisible (true);
        bar.selectedIndex = -1;
        bar.setEditingButtonsEnabled (false);
        resized();
        // Focus goes to the editor so the name can be typed at once, and Return or Escape reach
        // the listener.
        nameEditor.grabKeyboardFocus();
        return;
    }

    // A selection outside the names names no preset: there is nothing to load, overwrite
    // or delete, and an empty name must not become a file.
    if (! juce::isPositiveAndBelow (bar.selectedIndex, bar.presetNames.size()))
        return;

    // The name is held in its own variable, so a change the bar makes to presetNames during the
    // call does not alter it.
    const auto name = bar.presetNames[bar.selectedIndex];

    if (button == &bar.loadButton)
    {
        bar.loadPreset (name);
    }
    else if (button == &bar.saveButton)
    {
        bar.savePreset (name);
    }
    else if (button == &bar.deleteButton)
    {
        bar.deletePreset (name);
        // Lays out the editor again and repaints, since deletion changes the rows.
        resized();
    }
}

void PresetList::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Read before hideNameEditor() clears the text.
    const auto name = nameEditor.getText();
    hideNameEditor();

    if (name.isEmpty())
        return;

    bar.savePreset (name);

    // The search runs from the end, so the last matching entry is chosen if a name appears more
    // than once.
    auto index = bar.presetNames.size() - 1;

    while (index >= 0 && bar.presetNames[index] != name)
        --index;

    // A name that was refused, or that the file system did not keep as typed, matches no
    // preset: selecting some other one would let the next click overwrite or delete it.
    if (index < 0)
    {
        bar.selectedIndex = -1;
        bar.setEditingButtonsEnabled (false);
        return;
    }

    // The editor is hidden by now, so preset i starts at i * rowHeight; the view scrolls to put it
    // at the top.
    if (bar.viewport.getViewedComponent() != nullptr)
        bar.viewport.setViewPosition (0, index * bar.rowHeight);

    bar.selectedIndex = index;
    bar.setEditingButtonsEnabled (true);
}

void PresetList::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    hideNameEditor();
}

void PresetList::hideNameEditor()
{
    // Cleared so that the next new click starts with an empty editor.
    nameEditor.clear();
    nameEditor.setVisible (false);
    repaint();
}

//==============================================================================
void PresetList::resized()
{
    const auto rowHeight = bar.rowHeight;
    // With 5 presets, the editor shown and a rowHeight of 20, needed is 20 * (5 + 1) = 120. A
    // taller list is left as it is.
    const auto needed = rowHeight * (bar.presetNames.size() + getEditorRows());

    if (getHeight() < needed)
        setSize (getWidth(), needed);

    const auto& scrollBar = bar.viewport.getVerticalScrollBar();
    // The editor stops short of a visible vertical scroll bar so that the bar does not cover it.
    const auto scrollBarWidth = scrollBar.isVisible() ? juce::jmin (getWidth(), bar.viewport.getScrollBarThickness()) : 0;

    nameEditor.setBounds (0, 0, getWidth() - scrollBarWidth, juce::jmin (getHeight(), rowHeight));
    repaint();
}

void PresetList::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto rowHeight = bar.rowHeight;
    const auto& names = bar.presetNames;
    const auto clip = g.getClipBounds();

    // Rows start below the editor when it is shown. The editor's row itself is not filled here.
    auto y = getEditorRows() > 0 ? juce::jmin (height, rowHeight) : 0;

    g.setFont (getOpenSansFont (14.0f));

    // Rows are drawn down to the component's height or the clip's bottom, whichever comes first.
    // Rows past the last preset are still striped.
    for (int i = 0; y < height && y < clip.getBottom(); ++i)
    {
        const juce::Rectangle<int> row (0, y, width, juce::jmin (rowHeight, height - y));
        y = row.getBottom();

        // Rows wholly above the clip are skipped; y has already advanced.
        if (row.getBottom() <= clip.getY())
            continue;

        const auto isPreset = i < names.size();

        // Selection wins over hover, and hover wins over the stripes. The stripes fall on odd
        // rows, counted from the first preset.
        if (isPreset && i == bar.selectedIndex)
            g.setColour (selectedRowColour);
        else if (isPreset && i == hoveredRow)
            g.setColour (Colours::darkGrey);
        else if (i % 2 != 0)
            g.setColour (Colours::idleBlack);
        else
            g.setColour (juce::Colours::transparentBlack);

        g.fillRect (row);

        if (! isPreset)
            continue;

        auto text = row;
        text.removeFromLeft (5);
        // A 25 px box for the number between two 5 px gaps; the name takes the rest of the row.
        const auto numberBox = text.removeFromLeft (25);
        text.removeFromLeft (5);

        g.setColour (Colours::lightGrey);
        // Numbers are shown from 1: preset 0 reads "1".
        g.drawText (juce::String (i + 1), numberBox.toFloat(), juce::Justification::centred, true);

        g.setColour (Colours::offWhite);
        g.drawText (names[i], text.toFloat(), juce::Justification::centredLeft, true);
    }
}

} // namespace kx
