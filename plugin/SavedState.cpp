#include "SavedState.h"
#include "PluginProcessor.h"

void SavedState::write (const PluginProcessor&, juce::MemoryBlock&) {}
void SavedState::read (PluginProcessor&, const void*, int) {}
