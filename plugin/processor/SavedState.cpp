#include "SavedState.h"
#include "PluginProcessor.h"
#include "SettingsTable.h"
#include "snapshots/SnapshotsManager.h"

#include <kx/core/SafeXml.h>
#include <kx/core/TextToNumber.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace
{
    /** A finite number with at least one digit where it starts; nothing otherwise. */
    std::optional<double> parseDouble (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            ++p;

        if (*p == '.')
            ++p;

        if (! p.isDigit())
            return {};

        const auto value = text.getDoubleValue();

        if (! std::isfinite (value))
            return {};

        return value;
    }

    // A value that is missing or does not parse takes its default; the processor brings
    // the rest onto what the editor's controls can produce, since the editor and the
    // analysers use these values as they are (1 << order, divisions by the range).
    template <typename Value>
    Value readValue (const juce::XmlElement& xml, const Setting<Value>& setting)
    {
        if (! xml.hasAttribute (setting.key))
            return setting.defaultValue;

        const auto text = xml.getStringAttribute (setting.key);
        std::optional<Value> value;

        if constexpr (std::is_same_v<Value, int>)
            value = kx::parseLeadingInt (text);
        else
            value = parseDouble (text);

        return value.value_or (setting.defaultValue);
    }
}

//==============================================================================
juce::String SavedState::toText (double value)
{
    // The shortest digits that read back as the value: a value on its step is the double
    // nearest the step's decimal (SettingsTable), so it is written as that decimal. JUCE's
    // own form writes up to 16 decimals ("8.050000000000001").
    char digits[64];
    const auto magnitude = std::abs (value);
    const auto fixed = magnitude == 0.0 || (magnitude >= 1.0e-5 && magnitude < 1.0e15);
    const auto result = fixed ? std::to_chars (std::begin (digits), std::end (digits), value, std::chars_format::fixed)
                              : std::to_chars (std::begin (digits), std::end (digits), value);

    if (result.ec != std::errc())
        return juce::String (value);

    const juce::String text (digits, (size_t) (result.ptr - digits));

    // Whole values keep one decimal, as JUCE writes them ("2.0", "-12.0").
    return ! fixed || text.containsChar ('.') ? text : text + ".0";
}

void SavedState::write (const PluginProcessor& processor, juce::MemoryBlock& destData)
{
    // "KX Analyser" gives KX_ANALYSER.
    juce::XmlElement xml (processor.getName().toUpperCase().replaceCharacter (' ', '_'));

    const auto settings = processor.getSettings();

    SettingsTable::forEach ([&] (const auto& setting)
    {
        const auto value = settings.*(setting.field);

        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, double>)
            xml.setAttribute (setting.key, toText (value));
        else
            xml.setAttribute (setting.key, value);
    });

    // The snapshots the project shows: those of an open editor, or those it last had.
    int index = 0;

    for (auto& name : processor.getProjectSnapshots().getNames())
        xml.setAttribute ("snapshot" + juce::String (index++), name);

    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

void SavedState::read (PluginProcessor& processor, const void* data, int sizeInBytes)
{
    // The host's text goes through the same guard as every text from outside.
    const auto xml = kx::SafeXml::parseBinaryBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The tag is not checked: a state is read the same whatever its element is called.
    PluginSettings settings;
    SettingsTable::forEach ([&] (const auto& setting) { settings.*(setting.field) = readValue (*xml, setting); });
    processor.setSettings (settings);

    // Every attribute whose name starts with "snapshot", in document order, with the value
    // of the first attribute of its name; the project keeps each name once. XmlElement
    // walks its attribute list from the start on every indexed or named call, so the
    // attributes are taken from the front instead: a state naming thousands of snapshots
    // stays linear.
    juce::StringArray names;
    std::unordered_map<juce::String, juce::String> firstValues;

    for (;;)
    {
        const auto key = xml->getAttributeName (0);

        if (key.isEmpty())
            break;

        auto value = xml->getAttributeValue (0);
        xml->removeAttribute (key);

        if (key.startsWith ("snapshot"))
            names.add (firstValues.emplace (key, std::move (value)).first->second);
    }

    // The host restored it, not the user: every open editor says what was not loaded.
    // The names are kept all the same, saved again and loaded when an editor next opens.
    const auto outcome = processor.getProjectSnapshots().restore (names);

    if (outcome.failed())
        SnapshotsManager::getInstance()->reportFailure ("The snapshots of the restored state were not loaded",
                                                        outcome.getErrorMessage());
}
