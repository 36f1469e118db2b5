/*
 * Builds a text report of a loaded plug-in, one fact per line. It draws on JUCE's description, the
 * factory classes read from the bundle, the buses, a probe of three layouts, latency, parameters
 * and programs. acceptsLayout copies the current layout, swaps in the main input and output sets
 * and asks the plug-in whether it supports the result. describePlugin calls addLine for each fact,
 * so every line has the same padded label column.
 */
#include "PluginReport.h"

namespace kxhost
{

//==============================================================================
bool acceptsLayout (juce::AudioPluginInstance& plugin,
                    const juce::AudioChannelSet& input,
                    const juce::AudioChannelSet& output)
{
    auto layout = plugin.getBusesLayout();

    // A plug-in with no input bus or no output bus has no main pair to replace, so every probe
    // reports refused.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    // Only bus 0 on each side changes; any other buses keep their current sets.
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

        // Each bus gives its name, layout, channel count and default state. Entries are joined
        // with semicolons, or the result is "none" when there are no buses.
        return lines.isEmpty() ? juce::String ("none") : lines.joinIntoString ("; ");
    }

    void addLine (juce::String& text, const juce::String& label, const juce::String& value)
    {
        // The label and colon are padded to 18 characters, so "Name:" gets 13 spaces before its
        // value.
        text << (label + ":").paddedRight (' ', 18) << value << juce::newLine;
    }

    /** How many names there are, then the names in quotes: 2: "a", "b". */
    juce::String countAndNames (const juce::StringArray& names)
    {
        if (names.isEmpty())
            return "0";

        juce::StringArray quoted;

        for (const auto& name : names)
            quoted.add ("\"" + name + "\"");

        return juce::String (names.size()) + ": " + quoted.joinIntoString (", ");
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

    // There is one Class line per factory class, in the order the factory reported them.
    for (const auto& c : classes)
    {
        juce::String value = c.getClassIdText() + " \"" + c.name + "\"";

        // JUCE's VST3 wrapper puts the manufacturer and plug-in codes into the last two words.
        const auto manufacturer = c.getWordAsCharacters (2);
        const auto code = c.getWordAsCharacters (3);

        // Codes are shown only when both words are printable ASCII; otherwise the line has just
        // the hex id and the name.
        if (manufacturer.isNotEmpty() && code.isNotEmpty())
            value << " (manufacturer code '" << manufacturer << "', plug-in code '" << code << "')";

        addLine (text, "Class", c.category + " " + value);
    }

    addLine (text, "Inputs", describeBuses (plugin, true));
    addLine (text, "Outputs", describeBuses (plugin, false));

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const struct { const char* name; juce::AudioChannelSet input, output; } probes[] =
    {
        { "mono/mono",     mono,   mono },
        { "stereo/stereo", stereo, stereo },
        { "stereo/mono",   stereo, mono }
    };

    juce::StringArray layouts;

    for (const auto& probe : probes)
        layouts.add (juce::String (probe.name) + (acceptsLayout (plugin, probe.input, probe.output) ? " accepted" : " refused"));

    addLine (text, "Layouts", layouts.joinIntoString (", "));
    addLine (text, "Latency", juce::String (plugin.getLatencySamples()) + " samples");
    addLine (text, "Tail", juce::String (plugin.getTailLengthSeconds()) + " s");
    addLine (text, "MIDI", juce::String ("in ") + (plugin.acceptsMidi() ? "yes" : "no")
                            + ", out " + (plugin.producesMidi() ? "yes" : "no"));

    juce::StringArray parameters, programs;

    for (auto* parameter : plugin.getParameters())
        parameters.add (parameter->getName (100));

    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add (plugin.getProgramName (i));

    addLine (text, "Parameters", countAndNames (parameters));
    addLine (text, "Programs", countAndNames (programs) + ", current " + juce::String (plugin.getCurrentProgram()));
    // Programs from JUCE's API and from the VST3 program list can differ, so both are reported.
    addLine (text, "Program list", countAndNames (readProgramList (plugin)));
    addLine (text, "Editor", plugin.hasEditor() ? "yes" : "no");

    return text;
}

} // namespace kxhost
