#pragma once

#include "snapshots/SnapshotsManager.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kxtest
{

/** The settings element of the state that the processor saves now; null when the saved
    block cannot be read back.
*/
inline std::unique_ptr<juce::XmlElement> savedSettings (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** The snapshot names of the state that the processor saves now, in order. */
inline juce::StringArray snapshotNamesIn (juce::AudioProcessor& processor)
{
    juce::StringArray names;

    if (const auto xml = savedSettings (processor))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            if (xml->getAttributeName (i).startsWith ("snapshot"))
                names.add (xml->getAttributeValue (i));

    return names;
}

/** The names of the snapshots that the store has loaded, in load order. */
inline juce::StringArray loadedNames()
{
    juce::StringArray names;

    for (auto& snapshot : SnapshotsManager::getInstance()->getSnapshots())
        names.add (snapshot->getName());

    return names;
}

} // namespace kxtest
