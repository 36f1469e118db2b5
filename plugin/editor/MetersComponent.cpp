/*
 * Builds the meters page: for each of two channels a peak-only meter and a level-only meter
 * stacked in the same bounds with a letter above, and a dB scale painted in the gap between the
 * pairs. Construction registers the meters as processor taps and the destructor removes the same
 * five. The layout box, the ±1 labels and the correlation meter are shown and laid out only with
 * more than one input. A layout picked in the box goes to the processor's settings and the message
 * bus, while showChannelLayout() sets the box, letters, modes and colours from
 * getChannelLayoutView(). getScaleY() uses the meters' own range and curve exponent, so the
 * painted scale lines up with their bars.
 */
#include "MetersComponent.h"

#include "processor/ChannelLayout.h"
#include "processor/PluginProcessor.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/Styles.h>
#include <qv/GlobalMessageId.h>
#include <qv/GlobalMessagesSystem.h>

#include <algorithm>
#include <cmath>

namespace
{

const juce::Colour zeroTextColour (0xffccc9c7);
const juce::Colour tickColour (0x19ffffff);

/** The scale's labelled levels, dB, top to bottom. */
constexpr float labelledLevels[] { 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -48.0f, -60.0f };

// Exact float equality works here: paint() steps by 6 dB from 6, every such value is exactly
// representable, so -24 matches -24.0f.
bool isLabelled (float levelDb)
{
    return std::find (std::begin (labelledLevels), std::end (labelledLevels), levelDb) != std::end (labelledLevels);
}

} // namespace

//==============================================================================
MetersComponent::MetersComponent (PluginProcessor& processorToUse)
    : processor (processorToUse)
{
    // With one input these children are never made visible and resized() gives them no area.
    if (hasMultipleInputs())
    {
        addAndMakeVisible (channelLayoutBox);

        kx::ComboBoxStyle boxStyle;
        boxStyle.font = kx::getOpenSansFont (14.0f);
        boxStyle.colour = kx::Colours::lightGrey;
        kx::applyComboBoxStyle (channelLayoutBox, boxStyle);

        int id = 1;

        // Ids start at 1 because a ComboBox keeps 0 for no selection; the id is layout + 1, so
        // this order must be the layout order, Mono being layout 0.
        for (auto* name : { "Mono", "Stereo", "Left", "Right", "Mid-Side", "Mid", "Side" })
            channelLayoutBox.addItem (name, id++);

        channelLayoutBox.addListener (this);

        addAndMakeVisible (minusOneLabel);
        addAndMakeVisible (plusOneLabel);

        kx::LabelStyle labelStyle;
        labelStyle.font = kx::openSansSemiBoldFont();
        labelStyle.justification = juce::Justification::centred;
        labelStyle.textColour = kx::Colours::lightGrey;
        kx::applyLabelStyle (minusOneLabel, labelStyle);
        kx::applyLabelStyle (plusOneLabel, labelStyle);
        minusOneLabel.setText ("-1", juce::dontSendNotification);
        plusOneLabel.setText ("+1", juce::dontSendNotification);

        addAndMakeVisible (correlationMeter);
    }

    // Registered with one input too: it then only ever sees one channel and shows nothing.
    processor.addTap (correlationMeter);

    setUpPair (labelA, peakMeterA, levelMeterA);
    setUpPair (labelB, peakMeterB, levelMeterB);

    // Needs both pairs set up first: it writes modes, colours and letters into all four meters and
    // labels.
    showChannelLayout (processor.getSettings().channelLayout);
}

MetersComponent::~MetersComponent()
{
    // The same five receivers added in the constructor and setUpPair(); the correlation meter was
    // added with any number of inputs, so it is always removed.
    for (auto* receiver : std::initializer_list<kx::BlockReceiver*> { &peakMeterA, &levelMeterA, &peakMeterB,
                                                                       &levelMeterB, &correlationMeter })
        processor.removeTap (*receiver);
}

void MetersComponent::setUpPair (juce::Label& label, kx::LevelMeter& peakMeter, kx::LevelMeter& levelMeter)
{
    addAndMakeVisible (label);
    label.setFont (kx::getMontserratFont (16.0f));
    label.setJustificationType (juce::Justification::centredTop);

    addAndMakeVisible (peakMeter);
    peakMeter.meterStyle = kx::LevelMeter::MeterStyle::peakOnly;
    peakMeter.setRange (meterRange);
    peakMeter.curveExponent = meterCurveExponent;
    peakMeter.peakHoldTime = 250.0f;
    peakMeter.peakDecayFactor = 0.95f;
    processor.addTap (peakMeter);

    // The level meter lies over the peak meter, which shows through its clear background.
    addAndMakeVisible (levelMeter);
    levelMeter.meterStyle = kx::LevelMeter::MeterStyle::levelOnly;
    levelMeter.setRange (meterRange);
    levelMeter.curveExponent = meterCurveExponent;
    levelMeter.setColour (kx::LevelMeter::backgroundColourId, juce::Colours::transparentBlack);
    levelMeter.follower.setAttackTime (200.0f);
    levelMeter.follower.setReleaseTime (1000.0f);
    processor.addTap (levelMeter);
}

bool MetersComponent::hasMultipleInputs() const
{
    return processor.getTotalNumInputChannels() > 1;
}

//==============================================================================
void MetersComponent::showChannelLayout (int layout)
{
    // Shown without notification: showing a layout is no choice of the user's.
    channelLayoutBox.setSelectedId (layout + 1, juce::dontSendNotification);

    // For a layout with no view the meters and letters keep what they showed before.
    const auto* view = getChannelLayoutView (layout);

    if (view == nullptr)
        return;

    const auto apply = [] (const ChannelLayoutView::Channel& channel, kx::LevelMeter& peakMeter,
                           kx::LevelMeter& levelMeter, juce::Label& label)
    {
        // Both meters of a pair follow the same channel; the peak meter gets a translucent copy of
        // the colour so the solid level bar stands out over it.
        peakMeter.channelMode = channel.mode;
        peakMeter.setColour (kx::LevelMeter::peakColourId, channel.colour.withAlpha ((juce::uint8) 0x54));
        levelMeter.channelMode = channel.mode;
        levelMeter.setColour (kx::LevelMeter::levelColourId, channel.colour);
        label.setText (channel.letter, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, channel.colour);
    };

    apply (view->first, peakMeterA, levelMeterA, labelA);
    apply (view->second, peakMeterB, levelMeterB, labelB);
}

void MetersComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &channelLayoutBox)
        return;

    // Id 0 (no selection) becomes -1 and is ignored.
    const auto layout = channelLayoutBox.getSelectedId() - 1;

    if (layout < 0)
        return;

    // Every open editor of the processor shows the new layout, this page included.
    processor.setSetting (SettingsTable::channelLayout, layout);
    // Posted after the setting is stored, so a receiver that reads the processor's settings sees
    // the new layout.
    qv::globalMessagesSystem->postMessage (GlobalMessageId::channelLayoutChanged);
}

//==============================================================================
void MetersComponent::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;

    // Spans all three columns, so one item fills a whole row.
    const auto across = [] (juce::GridItem item)
    {
        return item.withArea (juce::GridItem::Property(), juce::GridItem::Span (3));
    };

    juce::Component pairA, pairB;   // placeholders: both meters of a pair take their bounds

    juce::Grid grid;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    // The meters sit in the two 15 px outer columns; the flexible middle column holds only empty
    // items and is where paint() draws the scale.
    grid.templateColumns = { Track (Px (15)), Track (Fr (1)), Track (Px (15)) };

    if (hasMultipleInputs())
    {
        // Rows: box 25, spacer 10, letters 20, meters the rest, spacer 20, correlation 15; with
        // row auto-flow the items fill left to right, so each row must supply exactly three items
        // or one spanning item.
        grid.templateRows = { Track (Px (25)), Track (Px (10)), Track (Px (20)), Track (Fr (1)), Track (Px (20)), Track (Px (15)) };
        grid.items = { across (juce::GridItem (channelLayoutBox)),
                       across (juce::GridItem()),
                       juce::GridItem (labelA), juce::GridItem(), juce::GridItem (labelB),
                       juce::GridItem (pairA), juce::GridItem(), juce::GridItem (pairB),
                       across (juce::GridItem()),
                       juce::GridItem (minusOneLabel),
                       juce::GridItem (correlationMeter).withMargin (juce::GridItem::Margin (0.0f, 5.0f, 0.0f, 5.0f)),
                       juce::GridItem (plusOneLabel) };
    }
    else
    {
        grid.templateRows = { Track (Px (20)), Track (Fr (1)) };
        grid.items = { juce::GridItem (labelA), juce::GridItem(), juce::GridItem (labelB),
                       juce::GridItem (pairA), juce::GridItem(), juce::GridItem (pairB) };
    }

    // E.g. a page 130 px wide leaves 100 px, so the scale column gets 100 - 30 = 70 px.
    grid.performLayout (getLocalBounds().reduced (15));

    // Both meters of a pair share one rectangle, which the local placeholders only carry out of
    // the grid.
    peakMeterA.setBounds (pairA.getBounds());
    levelMeterA.setBounds (pairA.getBounds());
    peakMeterB.setBounds (pairB.getBounds());
    levelMeterB.setBounds (pairB.getBounds());
}

float MetersComponent::getScaleY (float levelDb) const
{
    // Same mapping as the meters: -60..6 dB to 0..1, clamped, then raised to the curve exponent.
    // E.g. 0 dB gives p = 60/66 ≈ 0.909, p^1.25 ≈ 0.888, so y ≈ top + (h - 1) × 0.112; 6 dB lands
    // on the meter's top row, -60 on its last. Valid only after resized() has placed peakMeterA.
    const auto p = juce::jlimit (0.0f, 1.0f, meterRange.convertTo0to1 (levelDb));
    return (float) peakMeterA.getY() + (float) (peakMeterA.getHeight() - 1) * (1.0f - std::pow (p, meterCurveExponent));
}

void MetersComponent::paint (juce::Graphics& g)
{
    // The scale spans from pair A's right edge to pair B's left edge, the grid's middle column.
    const auto left = (float) peakMeterA.getRight();
    const auto right = (float) peakMeterB.getX();

    for (auto levelDb : labelledLevels)
    {
        // A 20 px band centred on the same rounded y the ticks use, so each text sits on its own
        // line.
        const juce::Rectangle<float> area (left, (float) juce::roundToInt (getScaleY (levelDb)) - 10.0f, right - left, 20.0f);

        // The meters repaint every tick; only the texts they overlap need laying out.
        if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
            continue;

        // 0 dB stands out with a larger font and its own colour.
        const auto isZero = levelDb == 0.0f;
        g.setFont (kx::getOpenSansFont (isZero ? 14.0f : 12.0f));
        g.setColour (isZero ? zeroTextColour : kx::Colours::lightGrey);
        g.drawText (juce::String (juce::roundToInt (levelDb)) + "dB", area, juce::Justification::centred, true);
    }

    const auto tickLeft = left + 5.0f;
    const auto tickRight = right - 5.0f;
    const auto centre = tickLeft + (tickRight - tickLeft) * 0.5f;
    // Each labelled tick is split around a 40 px gap at the centre. E.g. a 70 px gap: tickLeft =
    // left + 5, centre = left + 35, halfWidth = 35 - 5 - 20 = 10, so the halves run left + 5..15
    // and left + 55..65.
    const auto halfWidth = centre - tickLeft - 20.0f;

    g.setColour (tickColour);

    // From the top of the range (6 dB) down in 6 dB steps: 12 ticks, the last at -60.
    for (auto levelDb = juce::jmax (meterRange.start, meterRange.end); levelDb >= meterRange.start; levelDb -= 6.0f)
    {
        const auto y = (float) juce::roundToInt (getScaleY (levelDb));

        if (isLabelled (levelDb))
        {
            // Room for the text in the middle.
            g.fillRect (juce::Rectangle<float> (tickLeft, y, halfWidth, 1.0f));
            g.fillRect (juce::Rectangle<float> (centre + 20.0f, y, halfWidth, 1.0f));
        }
        else
        {
            // Unlabelled levels get one tick across the whole scale.
            g.fillRect (juce::Rectangle<float> (tickLeft, y, tickRight - tickLeft, 1.0f));
        }
    }
}
