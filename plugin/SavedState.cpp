#include "SavedState.h"
#include "PluginProcessor.h"
#include "SettingsTable.h"
#include "SnapshotsManager.h"

#include <kx/SafeXml.h>
#include <kx/TextToNumber.h>

#include <cmath>
#include <limits>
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

    // A value that is missing or does not parse takes its default; anything else is
    // brought inside what the editor's controls can produce, since the editor and the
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

        return value.has_value() ? juce::jlimit (setting.minimum, setting.maximum, *value) : setting.defaultValue;
    }
}

//==============================================================================
void SavedState::write (const PluginProcessor& processor, juce::MemoryBlock& destData)
{
    // "KX Analyser" gives KX_ANALYSER.
    juce::XmlElement xml (processor.getName().toUpperCase().replaceCharacter (' ', '_'));

    xml.setAttribute (SettingsTable::lastWidth.key,         processor.lastWidth.load());
    xml.setAttribute (SettingsTable::lastHeight.key,        processor.lastHeight.load());
    xml.setAttribute (SettingsTable::channelLayout.key,     processor.channelLayout.load());
    xml.setAttribute (SettingsTable::analyserDecayTime.key, processor.analyserDecayTime.load());
    xml.setAttribute (SettingsTable::analyserHoldTime.key,  processor.analyserHoldTime.load());
    xml.setAttribute (SettingsTable::analyserRange.key,     processor.analyserRange.load());
    xml.setAttribute (SettingsTable::analyserFFTOrder.key,  processor.analyserFFTOrder.load());
    xml.setAttribute (SettingsTable::analyserTilt.key,      processor.analyserTilt.load());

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
    processor.lastWidth         = readValue (*xml, SettingsTable::lastWidth);
    processor.lastHeight        = readValue (*xml, SettingsTable::lastHeight);
    processor.channelLayout     = readValue (*xml, SettingsTable::channelLayout);
    processor.analyserDecayTime = readValue (*xml, SettingsTable::analyserDecayTime);
    processor.analyserHoldTime  = readValue (*xml, SettingsTable::analyserHoldTime);
    processor.analyserRange     = readValue (*xml, SettingsTable::analyserRange);
    processor.analyserFFTOrder  = readValue (*xml, SettingsTable::analyserFFTOrder);
    processor.analyserTilt      = readValue (*xml, SettingsTable::analyserTilt);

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
