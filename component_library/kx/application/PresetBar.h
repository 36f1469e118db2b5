#pragma once

#include <kx/application/PresetList.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace kx
{

//==============================================================================
/**
    User presets of a processor's parameter state: each preset is one XML file,
    "<name>.kxpreset", in a preset folder.

    The bar shows the names in a scrolling kx::PresetList and, in a column on its right,
    four round icon buttons: new, load, save and delete. The list handles their clicks and
    the name entry; the bar scans the folder, saves, loads and deletes, and keeps the names
    (sorted without regard to case, so the order does not depend on the file system) and
    the selected index.

    A name only ever names a file directly inside the preset folder: names that are empty,
    "." or "..", or hold a path separator or a control character are refused, and nothing
    is written or read for them.

    Message thread only. Saving and loading touch the disk on the calling thread.
*/
class PresetBar : public juce::Component
{
public:
    //==============================================================================
    /** The extension of preset files. */
    static constexpr const char* fileExtension = ".kxpreset";

    /** The largest preset file that is read: a parameter state takes a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** Shows the presets in presetFolder (which need not exist yet) for the given parameter
        state, which must outlive the bar. Rows of the list are rowHeight pixels tall.
    */
    PresetBar (juce::AudioProcessorValueTreeState& state, const juce::File& folder, int rowHeightToUse = 20);
    ~PresetBar() override;

    //==============================================================================
    /** Rebuilds the names from the folder's "*.kxpreset" files (not its subfolders),
        sorted without regard to case, and repaints the list. A selection past the last
        name is cleared; otherwise it stays, whatever name now stands there.
    */
    void scanPresets();

    /** Writes the current parameter state as the preset name, creating the folder and
        overwriting an existing file, then rescans. Does nothing with a refused name, and
        writes nothing when the state cannot be turned into XML.
    */
    void savePreset (const juce::String& name);

    /** Replaces the parameter state with the preset name when its file holds a state whose
        root tag equals the state's type, ignoring case. The file is read through
        kx::SafeXml::readFile: only a regular file (or a link to one) of at most
        maxFileBytes, whose text the guard accepts. Anything else (a refused name, a
        missing, unreadable or refused file, a pipe or device, another type) changes
        nothing, on disk or in the state, and never blocks. The names, the selection and
        the buttons are not touched.
    */
    void loadPreset (const juce::String& name);

    /** Deletes the folder's "*.kxpreset" files named exactly name, rescans, clears the
        selection and disables the load, save and delete buttons.
    */
    void deletePreset (const juce::String& name);

    //==============================================================================
    /** True if name can name a preset: not empty, not "." or "..", and free of path
        separators ('/' and '\') and control characters.
    */
    static bool isValidPresetName (const juce::String& name);

    /** The file of preset name, directly inside the preset folder, or a default File if
        the name is refused.
    */
    juce::File getPresetFile (const juce::String& name) const;

    //==============================================================================
    const juce::File& getPresetFolder() const noexcept          { return presetFolder; }
    const juce::StringArray& getPresetNames() const noexcept    { return presetNames; }

    /** The index into getPresetNames() of the selected preset, -1 for none. */
    int getSelectedIndex() const noexcept                       { return selectedIndex; }

    int getRowHeight() const noexcept                           { return rowHeight; }

    PresetList& getPresetList() noexcept                        { return presetList; }
    juce::Viewport& getViewport() noexcept                      { return viewport; }
    juce::Button& getNewButton() noexcept                       { return newButton; }
    juce::Button& getLoadButton() noexcept                      { return loadButton; }
    juce::Button& getSaveButton() noexcept                      { return saveButton; }
    juce::Button& getDeleteButton() noexcept                    { return deleteButton; }

    //==============================================================================
    /** How an icon button draws its glyph. */
    struct IconLook
    {
        juce::Colour glyphColour;
        bool outlined = false;      /**< a ring round the button, in the glyph's colour */
    };

    /** Green when idle; with a ring while the mouse is over it, darker while pressed;
        dark green without a ring while disabled.
    */
    static IconLook getIconLook (bool isEnabled, bool isMouseOver, bool isMouseButtonDown) noexcept;

    /** Icon routines: each draws a round icon button the size of the component, in the
        look that the component's state calls for.
    */
    static void paintPlusIcon (juce::Component& button, juce::Graphics& g);
    static void paintArrowIcon (juce::Component& button, juce::Graphics& g);
    static void paintArrowIconMirrored (juce::Component& button, juce::Graphics& g);
    static void paintCrossIcon (juce::Component& button, juce::Graphics& g);

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override;

private:
    //==============================================================================
    friend class PresetList;

    /** A button drawn by one of the icon routines. */
    class IconButton : public juce::Button
    {
    public:
        using Routine = void (*) (juce::Component&, juce::Graphics&);

        IconButton (const juce::String& name, Routine routineToUse);
        void paintButton (juce::Graphics&, bool, bool) override;

    private:
        Routine routine;
    };

    void setEditingButtonsEnabled (bool shouldBeEnabled);

    //==============================================================================
    IconButton newButton, loadButton, saveButton, deleteButton;
    PresetList presetList;
    juce::Viewport viewport;

    juce::AudioProcessorValueTreeState& parameterState;
    const juce::File presetFolder;
    juce::StringArray presetNames;
    int selectedIndex = -1;
    const int rowHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace kx
