#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

/** Writes and reads the settings that the host keeps in its project. */
struct SavedState
{
    /** Any thread. Fills destData with the processor's state in JUCE's binary XML block. */
    static void write (const PluginProcessor&, juce::MemoryBlock& destData);

    /** Any thread. Restores what a block from write() holds; anything else changes nothing. */
    static void read (PluginProcessor&, const void* data, int sizeInBytes);

    /** How a setting's double is saved: the shortest decimal that reads back as the same
        double, with one decimal on whole values ("2.0", "0.05", "-11.7"). Any thread.
    */
    static juce::String toText (double value);
};
