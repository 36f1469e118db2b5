#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kxhost
{

//==============================================================================
/** One class that a VST3 bundle's factory offers, exactly as the factory reports it. */
struct FactoryClass
{
    juce::String name;
    juce::String category;
    std::array<std::uint8_t, 16> classId {};

    /** The class id as 32 hex digits, in the factory's byte order. */
    juce::String getClassIdText() const;

    /** The class id's 32-bit word at index 0 to 3 as four characters, or an empty
        string when it is not printable ASCII. */
    juce::String getWordAsCharacters (int wordIndex) const;
};

//==============================================================================
/** Loads the first audio effect in a VST3 bundle through JUCE's VST3 hosting, as a
    DAW does. The instance is not prepared, so its bus layouts can still be probed.

    Message thread only. Returns null and sets error on failure.
*/
std::unique_ptr<juce::AudioPluginInstance> loadVST3 (const juce::File& bundle,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::String& error);

/** Reads the class list of a VST3 bundle's factory straight from its shared library,
    which shows what JUCE's host keeps to itself (the raw class ids).

    Message thread only. Returns an empty list and sets error on failure.
*/
std::vector<FactoryClass> readFactoryClasses (const juce::File& bundle, juce::String& error);

/** The names in the plug-in's own VST3 program list (its unit info), read from its
    component. JUCE's host lists programs only for plug-ins that also have a program
    change parameter, which JUCE's wrapper adds only when there are two or more
    programs, so a plug-in with one program shows none through the host's API.

    Message thread only. Returns an empty list when the plug-in has no program list.
*/
juce::StringArray readProgramList (juce::AudioPluginInstance&);

} // namespace kxhost
