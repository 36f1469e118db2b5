#include "PluginReport.h"

namespace kxhost
{

//==============================================================================
std::vector<LayoutProbe> getStandardLayoutProbes()
{
    return { { "mono/mono",     juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono() },
             { "stereo/stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
             { "stereo/mono",   juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() } };
}

bool acceptsLayout (juce::AudioPluginInstance& plugin,
                    const juce::AudioChannelSet& input,
                    const juce::AudioChannelSet& output)
{
    auto layout = plugin.getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;

    // JUCE's VST3 host tries the arrangement on the plug-in and restores the old one.
    return plugin.checkBusesLayoutSupported (layout);
}

//==============================================================================
namespace
{
    juce::String describeBuses (juce::AudioPluginInstance& plugin, bool isInput)
    {
        juce::StringArray lines;

        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            auto* bus = plugin.getBus (isInput, i);
            const auto set = bus->getCurrentLayout();

            lines.add ("\"" + bus->getName() + "\" " + set.getDescription()
                       + " (" + juce::String (set.size()) + " channels"
                       + (bus->isEnabledByDefault() ? ", on by default)" : ", off by default)"));
        }

        return lines.isEmpty() ? juce::String ("none") : lines.joinIntoString ("; ");
    }

    void addLine (juce::String& text, const juce::String& label, const juce::String& value)
    {
        text << (label + ":").paddedRight (' ', 18) << value << juce::newLine;
    }
}

juce::String describePlugin (juce::AudioPluginInstance& plugin, const std::vector<FactoryClass>& classes)
{
    const auto description = plugin.getPluginDescription();
    juce::String text;

    addLine (text, "Name", description.name);
    addLine (text, "Manufacturer", description.manufacturerName);
    addLine (text, "Version", description.version);
    addLine (text, "Category", description.category);
    addLine (text, "Format", description.pluginFormatName);
    addLine (text, "Unique id", "0x" + juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8)
                                  + " (deprecated 0x" + juce::String::toHexString (description.deprecatedUid).paddedLeft ('0', 8) + ")");

    for (const auto& c : classes)
    {
        juce::String value = c.getClassIdText() + " \"" + c.name + "\"";

        // JUCE's VST3 wrapper puts the manufacturer and plug-in codes into the last two words.
        const auto manufacturer = c.getWordAsCharacters (2);
        const auto code = c.getWordAsCharacters (3);

        if (manufacturer.isNotEmpty() && code.isNotEmpty())
            value << " (manufacturer code '" << manufacturer << "', plug-in code '" << code << "')";

        addLine (text, "Class", c.category + " " + value);
    }

    addLine (text, "Inputs", describeBuses (plugin, true));
    addLine (text, "Outputs", describeBuses (plugin, false));

    juce::StringArray layouts;

    for (const auto& probe : getStandardLayoutProbes())
        layouts.add (juce::String (probe.name) + (acceptsLayout (plugin, probe.input, probe.output) ? " accepted" : " refused"));

    addLine (text, "Layouts", layouts.joinIntoString (", "));
    addLine (text, "Latency", juce::String (plugin.getLatencySamples()) + " samples");
    addLine (text, "Tail", juce::String (plugin.getTailLengthSeconds()) + " s");
    addLine (text, "MIDI", juce::String ("in ") + (plugin.acceptsMidi() ? "yes" : "no")
                            + ", out " + (plugin.producesMidi() ? "yes" : "no"));

    juce::StringArray parameters;

    for (auto* parameter : plugin.getParameters())
        parameters.add ("\"" + parameter->getName (100) + "\"");

    addLine (text, "Parameters", juce::String (parameters.size())
                                   + (parameters.isEmpty() ? juce::String() : ": " + parameters.joinIntoString (", ")));

    juce::StringArray programs;

    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add ("\"" + plugin.getProgramName (i) + "\"");

    addLine (text, "Programs", juce::String (plugin.getNumPrograms())
                                 + (programs.isEmpty() ? juce::String() : ": " + programs.joinIntoString (", "))
                                 + ", current " + juce::String (plugin.getCurrentProgram()));

    juce::StringArray listed;

    for (const auto& name : readProgramList (plugin))
        listed.add ("\"" + name + "\"");

    addLine (text, "Program list", juce::String (listed.size())
                                     + (listed.isEmpty() ? juce::String() : ": " + listed.joinIntoString (", ")));
    addLine (text, "Editor", plugin.hasEditor() ? "yes" : "no");

    return text;
}

} // namespace kxhost
