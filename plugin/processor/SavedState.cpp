#include "SavedState.h"
#include "PluginProcessor.h"
#include "SettingsTable.h"
#include "snapshots/SnapshotsManager.h"

#include <kx/core/SafeXml.h>
#include <kx/core/TextToNumber.h>

#include <cmath>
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
void SavedState::write (const PluginProcessor& processor, juce::MemoryBlock& destData)
{
    // "KX Analyser" gives KX_ANALYSER.
    juce::XmlElement xml (processor.getName().toUpperCase().replaceCharacter (' ', '_'));

    const auto settings = processor.getSettings();

    // Integers with setAttribute's int form, doubles with its double form.
    SettingsTable::forEach ([&] (const auto& setting) { xml.setAttribute (setting.key, settings.*(setting.field)); });

    // Every snapshot loaded in the process, whichever instance loaded it.
    int index = 0;

    for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
        xml.setAttribute ("snapshot" + juce::String (index++), snapshot->getName());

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
    // of the first attribute of its name, loaded in one reading of the file; names that
    // are loaded already or no longer stored are skipped by the store, and with no name
    // at all the file is not touched. XmlElement walks its attribute list from the start
    // on every indexed or named call, so the attributes are taken from the front instead:
    // a state naming thousands of snapshots stays linear.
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

    if (names.isEmpty())
        return;

    // The host restored it, not the user: every open editor says what was not loaded.
    auto* store = SnapshotsManager::getInstance();
    auto outcome = juce::Result::ok();

    if (store->loadSnapshots (names, &outcome).empty() && outcome.failed())
        store->reportFailure ("The snapshots of the restored state were not loaded", outcome.getErrorMessage());
}
