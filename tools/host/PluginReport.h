#pragma once

#include "PluginLoading.h"

namespace kxhost
{

//==============================================================================
/** Asks the plug-in whether it accepts this main input and output layout, through the
    VST3 bus arrangement calls. The plug-in's current layout is put back afterwards.

    Message thread, while the plug-in is not prepared (an active VST3 instance cannot be
    asked).
*/
bool acceptsLayout (juce::AudioPluginInstance&, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

//==============================================================================
/** Describes the plug-in as a host sees it: identity, class ids, buses, which of
    mono/mono, stereo/stereo and stereo/mono it accepts, latency, parameters and
    programs, one fact a line.

    Message thread, while the plug-in is not prepared.
*/
juce::String describePlugin (juce::AudioPluginInstance&, const std::vector<FactoryClass>&);

} // namespace kxhost
