/*
 * Keeps a snapshot's name behind a spin lock and its colour in one atomic ARGB word, so any thread
 * reads a whole value while SnapshotsManager changes them.
 */
#include "Snapshot.h"

Snapshot::Snapshot (const juce::String& initialName, juce::Colour initialColour,
                    juce::Array<juce::Point<int>> curve)
    : name (initialName),
      argb (initialColour.getARGB()),
      points (std::move (curve))
{
}

juce::String Snapshot::getName() const
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    return name;
}

juce::Colour Snapshot::getColour() const noexcept
{
    return juce::Colour (argb.load (std::memory_order_relaxed));
}

void Snapshot::setName (const juce::String& newName)
{
    // Built outside the lock: only the swap of the string's pointer happens inside.
    juce::String replacement (newName);
    const juce::SpinLock::ScopedLockType sl (nameLock);
    // The old string ends up in replacement and is released after the lock, which is destroyed
    // first.
    std::swap (name, replacement);
}

void Snapshot::setColour (juce::Colour newColour) noexcept
{
    argb.store (newColour.getARGB(), std::memory_order_relaxed);
}
