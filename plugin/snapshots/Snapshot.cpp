/*
 * Builds a snapshot whose curve is bounded once, in the constructor, and then only read. The name
 * is copied outside a spin lock and only swapped under it. The colour is kept as one atomic ARGB
 * word with relaxed loads and stores, so a reader on any thread sees a whole value.
 */
#include "Snapshot.h"

Snapshot::Snapshot (const juce::String& initialName, juce::Colour initialColour,
                    juce::Array<juce::Point<int>> curve)
    : name (initialName),
      argb (initialColour.getARGB()),
      points (boundPoints (std::move (curve)))
{
}

juce::Point<int> Snapshot::clampToPlottingRange (juce::Point<int> point) noexcept
{
    return { juce::jlimit (minX, maxX, point.x), juce::jlimit (minY, maxY, point.y) };
}

juce::Array<juce::Point<int>> Snapshot::boundPoints (juce::Array<juce::Point<int>> stored)
{
    const auto numStored = stored.size();

    if (numStored > maxPoints)
    {
        juce::Array<juce::Point<int>> kept;
        kept.ensureStorageAllocated (maxPoints);

        for (int k = 0; k < maxPoints; ++k)
            kept.add (stored.getUnchecked ((int) ((juce::int64) k * (numStored - 1) / (maxPoints - 1))));

        stored = std::move (kept);
    }

    // Clamping runs after the thinning, so it touches at most maxPoints points.
    for (auto& point : stored)
        point = clampToPlottingRange (point);

    return stored;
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
    std::swap (name, replacement);
}

void Snapshot::setColour (juce::Colour newColour) noexcept
{
    argb.store (newColour.getARGB(), std::memory_order_relaxed);
}
