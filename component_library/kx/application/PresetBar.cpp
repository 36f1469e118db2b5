/*
 * Implements the preset bar, which lists one folder's "*.kxpreset" files by name and saves, loads
 * and deletes them for the parameter state it was given. The four IconButton members are painted
 * by static routines that scale glyphs from unit coordinates to the button, and the PresetList,
 * built with the bar itself, listens to their clicks. Save and load pass each name through
 * getPresetFile, which refuses any name that would not resolve directly inside the folder.
 * presetNames and selectedIndex are the state the list reads, so every change on disk is followed
 * by scanPresets to keep the list's row count in step.
 */
#include <kx/application/PresetBar.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/core/SafeXml.h>

namespace kx
{

namespace
{
    // The 45-pixel column holds a 10-pixel gap and a 35-pixel button (10 + 35 = 45).
    constexpr int buttonColumnWidth = 45;
    constexpr int buttonGap = 10;
    constexpr int buttonSize = 35;

    juce::String getWildcard()
    {
        return juce::String ("*") + PresetBar::fileExtension;
    }

    //==============================================================================
    // Glyphs in unit coordinates (x right, y down), built once.
    void addTray (juce::Path& path)
    {
        // A tray open at the top: down the left side, a quarter arc of radius 0.1 into the bottom
        // at y = 0.75, across, a second arc, and up the right side to y = 0.5. JUCE measures arc
        // angles clockwise from 12 o'clock, so 1.5 pi to pi runs from left of the centre to below
        // it.
        constexpr auto pi = juce::MathConstants<float>::pi;

        path.startNewSubPath (0.25f, 0.5f);
        path.lineTo (0.25f, 0.6f);
        path.addCentredArc (0.35f, 0.65f, 0.1f, 0.1f, 0.0f, pi * 1.5f, pi, false);
        path.lineTo (0.6f, 0.75f);
        path.addCentredArc (0.65f, 0.65f, 0.1f, 0.1f, 0.0f, pi, pi * 0.5f, false);
        path.lineTo (0.75f, 0.5f);
    }

    using Stroke = std::initializer_list<juce::Point<float>>;

    /** A glyph of straight strokes, over the tray or not. */
    juce::Path makeGlyph (bool withTray, std::initializer_list<Stroke> strokes)
    {
        juce::Path path;

        if (withTray)
            addTray (path);

        for (const auto& stroke : strokes)
        {
            // Each stroke needs at least one point, because its first point is read without a
            // check.
            auto point = stroke.begin();
            path.startNewSubPath (*point);

            while (++point != stroke.end())
                path.lineTo (*point);
        }

        return path;
    }

    const juce::Path& getPlusGlyph()
    {
        // A function-local static, built on the first call and kept for the program's life, so the
        // returned reference stays valid.
        static const auto glyph = makeGlyph (false, { { { 0.5f, 0.25f }, { 0.5f, 0.75f } },
                                                      { { 0.25f, 0.5f }, { 0.75f, 0.5f } } });
        return glyph;
    }

    const juce::Path& getCrossGlyph()
    {
        static const auto glyph = makeGlyph (false, { { { 0.3f, 0.3f }, { 0.7f, 0.7f } },
                                                      { { 0.3f, 0.7f }, { 0.7f, 0.3f } } });
        return glyph;
    }

    const juce::Path& getArrowIntoTrayGlyph()
    {
        static const auto glyph = makeGlyph (true, { { { 0.5f, 0.2f }, { 0.5f, 0.6f } },
                                                     { { 0.35f, 0.45f }, { 0.5f, 0.6f }, { 0.65f, 0.45f } } });
        return glyph;
    }

    const juce::Path& getArrowOutOfTrayGlyph()
    {
        static const auto glyph = makeGlyph (true, { { { 0.5f, 0.2f }, { 0.5f, 0.6f } },
                                                     { { 0.35f, 0.35f }, { 0.5f, 0.2f }, { 0.65f, 0.35f } } });
        return glyph;
    }

    void paintIcon (juce::Component& button, juce::Graphics& g, const juce::Path& glyph)
    {
        const auto w = (float) button.getWidth();
        const auto h = (float) button.getHeight();
        // The disc is inset by half a pixel so its 1-pixel ring stays inside the bounds; for a
        // 35-pixel button it spans 0.5 to 34.5. jmax keeps a zero-sized button from producing a
        // negative size.
        const juce::Rectangle<float> disc (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

        g.setColour (Colours::idleBlack);
        g.fillEllipse (disc);

        const auto look = PresetBar::getIconLook (button.isEnabled(), button.isMouseOver(), button.isMouseButtonDown());
        g.setColour (look.glyphColour);

        if (look.outlined)
            g.drawEllipse (disc, 1.0f);

        // Scaling by width and height makes the unit glyph fill the button; a non-square button
        // stretches it.
        g.strokePath (glyph, juce::PathStrokeType (2.0f), juce::AffineTransform::scale (w, h));
    }
} // namespace

//==============================================================================
PresetBar::IconButton::IconButton (const juce::String& name, Routine routineToUse)
    : juce::Button (name), routine (routineToUse)
{
}

// The flags are ignored; the routine reads hover, press and enabled state from the component
// itself.
void PresetBar::IconButton::paintButton (juce::Graphics& g, bool, bool)
{
    routine (*this, g);
}

//==============================================================================
PresetBar::PresetBar (juce::AudioProcessorValueTreeState& state, const juce::File& folder, int rowHeightToUse)
    : newButton ("New", paintPlusIcon),
      loadButton ("Load", paintArrowIconMirrored),
      saveButton ("Save", paintArrowIcon),
      deleteButton ("Delete", paintCrossIcon),
      presetList (*this),
      parameterState (state),
      presetFolder (folder),
      rowHeight (juce::jmax (1, rowHeightToUse))
{
    // The list finds rows by dividing by their height.
    jassert (rowHeightToUse > 0);

    // false means the viewport does not own the list, which is a member; the destructor detaches
    // it again.
    viewport.setViewedComponent (&presetList, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    for (auto* button : { &newButton, &loadButton, &saveButton, &deleteButton })
    {
        button->addListener (&presetList);
        addAndMakeVisible (*button);
    }

    // Only New starts enabled; load, save and delete wait for a selection.
    setEditingButtonsEnabled (false);
    scanPresets();
}

PresetBar::~PresetBar()
{
    // The buttons outlive presetList, because members are destroyed in reverse order, so the
    // listener is removed here first.
    for (auto* button : { &newButton, &loadButton, &saveButton, &deleteButton })
        button->removeListener (&presetList);

    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void PresetBar::scanPresets()
{
    presetNames.clear();

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, getWildcard()))
        presetNames.add (file.getFileNameWithoutExtension());

    // Equal names but for case are ordered by case, so no order is left to the file system.
    std::sort (presetNames.begin(), presetNames.end(), [] (const juce::String& a, const juce::String& b)
    {
        // For example, "bass", "Drums", "Bass" sorts to "Bass", "bass", "Drums": equal ignoring
        // case, 'B' sorts before 'b'.
        const auto ignoringCase = a.compareIgnoreCase (b);
        return ignoringCase != 0 ? ignoringCase < 0 : a.compare (b) < 0;
    });

    // With no names, size() - 1 is -1, so any selection of 0 or more is cleared.
    if (selectedIndex > presetNames.size() - 1)
        selectedIndex = -1;

    presetList.shownChanged (presetNames.size());
    presetList.repaint();
}

void PresetBar::savePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    // A refused name gives a default File, so nothing is written and the folder is not rescanned.
    if (file == juce::File())
        return;

    // When the state yields no XML, nothing is written but the folder is still rescanned;
    // writeTo's result is not checked.
    if (auto xml = parameterState.copyState().createXml())
    {
        presetFolder.createDirectory();
        xml->writeTo (file);
    }

    scanPresets();
}

void PresetBar::loadPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
        return;

    const auto content = SafeXml::readFile (file, maxFileBytes);

    // Compared without hasTagName(), which asserts on a difference in case that a file
    // edited by hand may well have.
    if (const auto& xml = content.document)
        if (xml->getTagName().equalsIgnoreCase (parameterState.state.getType().toString()))
            parameterState.replaceState (juce::ValueTree::fromXml (*xml));
}

void PresetBar::deletePreset (const juce::String& name)
{
    // Matches names exactly, case included, so "Bass" does not delete "bass.kxpreset". Only files
    // found in the folder's listing can be deleted.
    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, getWildcard()))
        if (file.getFileNameWithoutExtension() == name)
            file.deleteFile();

    scanPresets();
    // The selection is cleared after the rescan, so scanPresets cannot keep an index that now
    // points at another name.
    selectedIndex = -1;
    setEditingButtonsEnabled (false);
}

//==============================================================================
bool PresetBar::isValidPresetName (const juce::String& name)
{
    // "." and ".." would name the folder itself or its parent.
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Refuses C0 controls, DEL and the C1 range, and both slash kinds.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == '/' || c == '\\')
            return false;
    }

    return true;
}

juce::File PresetBar::getPresetFile (const juce::String& name) const
{
    if (! isValidPresetName (name))
        return {};

    // The leading "./" keeps a name that starts with '~' from being read as a home folder.
    const auto file = presetFolder.getChildFile ("./" + name + fileExtension);

    // A second guard: anything the name resolves to outside the folder itself gives a default
    // File.
    return file.getParentDirectory() == presetFolder ? file : juce::File();
}

void PresetBar::setEditingButtonsEnabled (bool shouldBeEnabled)
{
    // New stays enabled regardless.
    for (auto* button : { &loadButton, &saveButton, &deleteButton })
        button->setEnabled (shouldBeEnabled);
}

//==============================================================================
void PresetBar::resized()
{
    auto area = getLocalBounds();
    auto buttons = area.removeFromRight (buttonColumnWidth);
    // The 1-pixel inset leaves room for the border that paint draws round the viewport.
    const auto listArea = area.reduced (1);

    viewport.setBounds (listArea);

    // The viewport places the list; the bar gives it its size, which it may then grow.
    presetList.setSize (listArea.getWidth(), listArea.getHeight());

    buttons.removeFromLeft (buttonGap);

    for (auto* button : { &newButton, &loadButton, &saveButton, &deleteButton })
    {
        button->setBounds (buttons.removeFromTop (buttonSize));
        // Each button is 35 × 35, followed by a 10-pixel gap.
        buttons.removeFromTop (buttonGap);
    }
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto listBounds = viewport.getBounds();

    g.setColour (Colours::idleBlack);
    g.drawRect (listBounds.expanded (1).toFloat(), 1.0f);

    // An alpha of 0x19 out of 0xff is about a 10% black tint over the list area.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x19));
    g.fillRect (listBounds);
}

//==============================================================================
PresetBar::IconLook PresetBar::getIconLook (bool isEnabled, bool isMouseOver, bool isMouseButtonDown) noexcept
{
    const auto green = Colours::green;

    // Disabled: 60% toward black with no ring; hovered: a ring, and 20% darker while pressed;
    // otherwise plain green.
    if (! isEnabled)
        return { green.interpolatedWith (juce::Colours::black, 0.6f), false };

    if (isMouseOver)
        return { isMouseButtonDown ? green.interpolatedWith (juce::Colours::black, 0.2f) : green, true };

    return { green, false };
}

void PresetBar::paintPlusIcon (juce::Component& button, juce::Graphics& g)
{
    paintIcon (button, g, getPlusGlyph());
}

void PresetBar::paintArrowIcon (juce::Component& button, juce::Graphics& g)
{
    paintIcon (button, g, getArrowIntoTrayGlyph());
}

// Draws the arrow pointing up out of the tray, used by the Load button.
void PresetBar::paintArrowIconMirrored (juce::Component& button, juce::Graphics& g)
{
    paintIcon (button, g, getArrowOutOfTrayGlyph());
}

void PresetBar::paintCrossIcon (juce::Component& button, juce::Graphics& g)
{
    paintIcon (button, g, getCrossGlyph());
}

} // namespace kx
