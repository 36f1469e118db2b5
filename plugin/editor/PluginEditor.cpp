#include "PluginEditor.h"
#include "CursorReadout.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/core/ProductInfo.h>
#include <kx/rendering/VerticalGradientFill.h>
#include <qv/GlobalMessageId.h>

namespace
{
    juce::Font withKerning (const juce::Font& font, float height)
    {
        juce::Font result (font);
        result.setHeight (height);
        result.setExtraKerningFactor (0.1f);
        return result;
    }
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      snapshotsComponent (processorToUse.getPendingRecordings()),
      metersComponent (processorToUse),
      settingsComponent (processorToUse, snapshotsComponent)
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (snapshotsComponent);
    processor.addTap (snapshotsComponent);

    for (int i = 0; i < 2; ++i)
        addAndMakeVisible (analysers.add (new kx::SpectrumAnalyser (processor)));

    auto& first = getAnalyser (0);
    auto& second = getAnalyser (1);

    first.setFrequencyGridColour (kx::Colours::grey.withAlpha ((juce::uint8) 0x3f));
    first.setLevelGridColour (kx::Colours::offWhite.withAlpha ((juce::uint8) 0x0c));
    processor.addTap (first);

    if (hasMultipleInputs())
    {
        first.setChannelMode (kx::ChannelMode::left);
        second.setChannelMode (kx::ChannelMode::right);

        // The second curve lies over the first, which draws the grids and labels for both.
        second.setFrequencyGridColour (juce::Colours::transparentBlack);
        second.setLevelGridColour (juce::Colours::transparentBlack);
        second.setShowFrequencyLabels (false);
        second.setShowLevelLabels (false);
        processor.addTap (second);
    }
    else
    {
        first.setChannelMode (kx::ChannelMode::average);
    }

    addAndMakeVisible (snapshotsList);

    const auto productName = juce::String (kx::product::name) + " ";
    const auto version = juce::String (JucePlugin_VersionString).upToLastOccurrenceOf (".", false, false);
    const auto titleFont = withKerning (kx::montserratMediumFont(), 18.0f);

    headerText.clear();
    headerText.setJustification (juce::Justification::centred);
    headerText.append (productName, titleFont, kx::Colours::green);
    headerText.append (version, titleFont, kx::Colours::lightGrey);
    headerText.append ("\n Spectrum Analyser", kx::getOpenSansFont (12.0f), kx::Colours::grey);

    // The box is measured in a larger font than the name line's, so that line never wraps.
    headerWidth = withKerning (kx::montserratMediumFont(), 25.0f)
                      .getStringWidthFloat (productName + version);
    headerLayout.createLayout (headerText, headerWidth);

    readoutFont = kx::getOpenSansFont (14.0f);

    // Follows the mouse over every child, so the cross-hair needs no repaint of its own
    // until the mouse moves.
    addMouseListener (this, true);

    addAndMakeVisible (tabs);
    tabs.unselectedTextColour = kx::Colours::grey;
    tabs.selectedTextColour = kx::Colours::offWhite;
    tabs.addTab (&metersComponent, "Meters");
    tabs.addTab (&settingsComponent, "Settings");
    tabs.setCurrentTab (0);

    // In front of everything but the header, over the top of the analysers.
    addChildComponent (notice);
    notice.onShow = [this] { layOutNotice(); };

    const auto showFailure = [this] (const juce::String& title, const juce::String& reason) { showNotice (title, reason); };
    snapshotsComponent.onStoreFailure = showFailure;
    settingsComponent.onStoreFailure = showFailure;
    snapshotsList.onStoreFailure = showFailure;

    setResizable (true, true);
    const auto storedSettings = processor.getSettings();
    setSize (storedSettings.lastWidth, storedSettings.lastHeight);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // Every setting reaches the analysers, the recorder and the pages through the one
    // function that shows every later change too.
    processor.addSettingsListener (this);
    applySettings();

    // The store may have let the project's snapshots go when another editor closed.
    const auto loaded = processor.getProjectSnapshots().editorOpened();

    if (loaded.failed())
        showNotice ("The project's snapshots were not loaded", loaded.getErrorMessage());
    else
        showNamesNoLongerStored();

    // Every tap is in place: from here on the processor feeds them.
    processor.openTaps();
}

PluginEditor::~PluginEditor()
{
    // While the store still holds what this editor shows.
    processor.getProjectSnapshots().editorClosed();

    processor.removeSettingsListener (this);
    removeMouseListener (this);
    setLookAndFeel (nullptr);

    // Lowers the open flag and empties every tap under the callback lock, so no block
    // can still be feeding the components destroyed below.
    processor.removeTaps();
}

//==============================================================================
bool PluginEditor::hasMultipleInputs() const
{
    return processor.getTotalNumInputChannels() > 1;
}

void PluginEditor::messageReceived (int id)
{
    if (id == GlobalMessageId::recordingToggled)
        updateChannelLayout();
    else if (id >= GlobalMessageId::channelLayoutChanged && id <= GlobalMessageId::tiltChanged)
        applySettings();
}

void PluginEditor::settingsChanged()
{
    applySettings();
    showNamesNoLongerStored();
}

void PluginEditor::showNamesNoLongerStored()
{
    const auto gone = processor.getProjectSnapshots().takeNamesNoLongerStored();

    if (gone.isEmpty())
        return;

    juce::StringArray quoted;

    for (auto& name : gone)
        quoted.add ("\"" + name + "\"");

    const auto list = quoted.size() == 1 ? quoted[0]
                                         : quoted.joinIntoString (", ", 0, quoted.size() - 1) + " and " + quoted[quoted.size() - 1];
    const auto one = gone.size() == 1;

    showNotice (one ? "A snapshot of the project is no longer stored" : "Snapshots of the project are no longer stored",
                "The snapshot file no longer holds " + list + ": another project or another program deleted or renamed "
                    + (one ? "it, so the project no longer shows it." : "them, so the project no longer shows them."));
}

void PluginEditor::applySettings()
{
    const auto settings = processor.getSettings();
    const auto changed = [&] (auto PluginSettings::* field)
    {
        return ! appliedSettings.has_value() || (*appliedSettings).*field != settings.*field;
    };

    const auto orderChanged = changed (&PluginSettings::analyserFFTOrder);
    const auto rangeChanged = changed (&PluginSettings::analyserRange);
    const auto recorderChanged = rangeChanged || changed (&PluginSettings::analyserTilt);
    const auto layoutChanged = changed (&PluginSettings::channelLayout);
    appliedSettings = settings;

    for (auto* analyser : analysers)
    {
        // A new order empties the analyser's ring, so only a real change applies it.
        if (orderChanged)
            analyser->setFFTOrder (settings.analyserFFTOrder);

        applyCurveSettings (*analyser, settings);
    }

    // The recorder redraws its snapshots for new curve settings.
    if (recorderChanged)
        snapshotsComponent.setCurveSettings (settings.analyserTilt, settings.analyserRange);

    if (layoutChanged)
        updateChannelLayout();

    metersComponent.showChannelLayout (settings.channelLayout);
    settingsComponent.showSettings (settings);

    // A restored size shows as it would in a window opened with it; a size the window
    // took itself is already the stored one.
    if (settings.lastWidth != getWidth() || settings.lastHeight != getHeight())
        setSize (settings.lastWidth, settings.lastHeight);

    // The level under the cross-hair follows the range.
    if (rangeChanged && crossHair.has_value())
        repaintCrossHair (*crossHair);
}

void PluginEditor::applyCurveSettings (kx::SpectrumAnalyser& analyser, const PluginSettings& settings) const
{
    analyser.setDecayTime ((float) settings.analyserDecayTime);
    analyser.setHoldTime ((float) settings.analyserHoldTime, (float) SettingsTable::infiniteHoldTime);
    analyser.setLevelRange ({ (float) -settings.analyserRange, 0.0f });
    analyser.setTilt ((float) settings.analyserTilt);
}

void PluginEditor::updateChannelLayout()
{
    const auto shown = ! snapshotsComponent.isRecording();
    const auto layout = processor.getSettings().channelLayout;
    auto& first = getAnalyser (0);
    auto& second = getAnalyser (1);

    if (const auto* view = getChannelLayoutView (layout))
    {
        first.setVisible (shown);
        first.setChannelMode (view->first.mode);
        curveColours[0] = view->first.colour;

        second.setVisible (shown && view->showsTwo);

        if (view->showsTwo)
            second.setChannelMode (view->second.mode);

        curveColours[1] = view->showsTwo ? view->second.colour : juce::Colours::transparentBlack;
    }
    else
    {
        curveColours[0] = curveColours[1] = juce::Colours::transparentBlack;
    }

    // With one input the second analyser is never fed: it would only cover the first.
    if (! hasMultipleInputs())
        second.setVisible (false);

    applyCurveFills();
}

void PluginEditor::applyCurveFills()
{
    const auto numCurves = hasMultipleInputs() ? 2 : 1;

    for (int i = 0; i < numCurves; ++i)
    {
        auto& analyser = getAnalyser (i);
        const auto colour = curveColours[i];

        analyser.setLineFill (juce::FillType (colour));

        // A gradient between two equal points has no direction: wait for a size.
        if (analyser.getHeight() <= 0 || analyser.getWidth() <= 0)
            continue;

        const auto top = (float) analyser.getY();
        const auto bottom = (float) analyser.getBottom();

        analyser.setAreaFill (juce::FillType (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x54), 0.0f, top,
                                                                    colour.withAlpha ((juce::uint8) 0x19), 0.0f, bottom,
                                                                    false)));
    }
}

void PluginEditor::showNotice (const juce::String& title, const juce::String& message)
{
    notice.show (title, message);
}

void PluginEditor::layOutNotice()
{
    const auto area = getAnalyser (0).getBounds().reduced (15);
    const auto width = juce::jmin (440, area.getWidth());
    const auto height = juce::jmin (area.getHeight(), notice.getHeightForWidth (width));

    notice.setBounds (area.getCentreX() - width / 2, area.getY(), width, height);
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    const auto top = kx::Colours::background, bottom = kx::Colours::darkBackground;
    const auto height = (float) getHeight();
    const auto analyserArea = getAnalyser (0).getBounds();

    // The analysers' area is the background darkened by black at alpha 0x3F. Darkening a
    // gradient by a constant gives the gradient of the darkened ends, so both parts are one
    // opaque fill each, and each row of them one colour, laid down as a plain fill: this
    // runs under every strip the analysers repaint.
    const auto shade = kx::Colours::idleBlack;

    g.saveState();
    g.excludeClipRegion (analyserArea);
    kx::fillVerticalGradient (g, getLocalBounds(), juce::ColourGradient::vertical (top, 0.0f, bottom, height));
    g.restoreState();

    kx::fillVerticalGradient (g, analyserArea, juce::ColourGradient::vertical (top.overlaidWith (shade), 0.0f,
                                                                             bottom.overlaidWith (shade), height));

    // Four plain fills: drawRect builds an edge table as large as the analysers.
    const auto outline = analyserArea.expanded (1);
    g.setColour (bottom);
    g.fillRect (outline.withHeight (1));
    g.fillRect (outline.withTop (outline.getBottom() - 1));
    g.fillRect (outline.withWidth (1));
    g.fillRect (outline.withLeft (outline.getRight() - 1));
}

void PluginEditor::paintOverChildren (juce::Graphics& g)
{
    drawHeader (g);

    if (crossHair.has_value() && showsReadoutAt (*crossHair))
        drawCursorReadout (g, *crossHair);
}

void PluginEditor::drawHeader (juce::Graphics& g) const
{
    const juce::Rectangle<float> box { 30.0f, (float) getHeight() - 30.0f - 40.0f, headerWidth, 40.0f };

    // Most repaints are strips of the curves or the meters, far from the header (a margin
    // for the glyphs' soft edges).
    if (g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (2)))
        headerLayout.draw (g, box);
}

void PluginEditor::drawCursorReadout (juce::Graphics& g, juce::Point<int> position) const
{
    const juce::Graphics::ScopedSaveState state (g);
    const auto area = getAnalyser (0).getBounds();
    g.reduceClipRegion (area);

    // The lines pass under a notice, never over its text.
    if (notice.isVisible())
        g.excludeClipRegion (notice.getBounds());

    g.setColour (kx::Colours::offWhite.withAlpha ((juce::uint8) 0x3f));
    g.fillRect (position.x, 0, 1, getHeight());
    g.fillRect (0, position.y, getWidth(), 1);

    const auto local = position - area.getPosition();
    const auto& analyser = getAnalyser (0);
    const auto frequency = CursorReadout::getFrequencyAt (local.x, area.getWidth());
    const auto level = CursorReadout::getLevelAt (local.y, area.getHeight(), analyser.getMinDb(), analyser.getMaxDb());

    g.setColour (kx::Colours::offWhite.withAlpha ((juce::uint8) 0x7f));
    g.setFont (readoutFont);

    // The curves' strips repaint under the texts only now and then: a text is laid out
    // only for a repaint that reaches it.
    const auto frequencyBounds = CursorReadout::getFrequencyTextBounds (local.x, area.getWidth()) + area.getPosition();
    const auto levelBounds = CursorReadout::getLevelTextBounds (local.y, area.getWidth()) + area.getPosition();

    if (g.clipRegionIntersects (frequencyBounds))
        g.drawText (CursorReadout::getFrequencyText (frequency), frequencyBounds,
                    CursorReadout::getFrequencyTextJustification (local.x, area.getWidth()), true);

    if (g.clipRegionIntersects (levelBounds))
        g.drawText (CursorReadout::getLevelText (level), levelBounds, juce::Justification::topRight, true);
}

bool PluginEditor::showsReadoutAt (juce::Point<int> position) const
{
    return getAnalyser (0).getBounds().contains (position)
        && ! snapshotsList.getRowsBounds().contains (position)
        && ! (notice.isVisible() && notice.getBounds().contains (position));
}

//==============================================================================
void PluginEditor::mouseMove (const juce::MouseEvent& e)   { followMouse (e); }
void PluginEditor::mouseEnter (const juce::MouseEvent& e)  { followMouse (e); }
void PluginEditor::mouseExit (const juce::MouseEvent& e)   { followMouse (e); }
void PluginEditor::mouseDrag (const juce::MouseEvent& e)   { followMouse (e); }

void PluginEditor::followMouse (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();

    std::optional<juce::Point<int>> newCrossHair;

    if (showsReadoutAt (position))
        newCrossHair = position;

    // The editor hears its own events twice (directly and as its own listener); a
    // position already shown costs nothing.
    if (newCrossHair == crossHair)
        return;

    if (crossHair.has_value())
        repaintCrossHair (*crossHair);

    crossHair = newCrossHair;

    if (crossHair.has_value())
        repaintCrossHair (*crossHair);
}

void PluginEditor::repaintCrossHair (juce::Point<int> position)
{
    // Only the two lines and the two texts: the analysers repaint just the strips under
    // their curves, and a whole-editor repaint per mouse move would undo that saving.
    const auto area = getAnalyser (0).getBounds();
    const auto local = position - area.getPosition();

    for (auto r : { juce::Rectangle<int> (position.x, 0, 1, getHeight()),
                    juce::Rectangle<int> (0, position.y, getWidth(), 1),
                    CursorReadout::getFrequencyTextBounds (local.x, area.getWidth()) + area.getPosition(),
                    CursorReadout::getLevelTextBounds (local.y, area.getWidth()) + area.getPosition() })
    {
        const auto clipped = r.getIntersection (area);

        if (! clipped.isEmpty())
            repaint (clipped);
    }
}

void PluginEditor::resized()
{
    auto area = getLocalBounds();
    auto tabColumn = area.removeFromRight (136);
    tabColumn.removeFromLeft (1);
    tabs.setBounds (tabColumn);

    snapshotsComponent.setBounds (area);

    for (auto* analyser : analysers)
        analyser->setBounds (area);

    snapshotsList.setBounds (area.reduced (15));
    layOutNotice();

    applyCurveFills();

    processor.changeSettings ([this] (PluginSettings& settings)
    {
        settings.lastWidth = getWidth();
        settings.lastHeight = getHeight();
    });

    repaint();
}
