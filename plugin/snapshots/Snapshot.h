#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

//==============================================================================
/**
    One stored spectrum: a name, an ARGB colour and the points of its curve.

    Points use the snapshot file's coordinates: x from 0 (20 Hz) to 1000 (20 kHz) on a
    logarithmic axis, y in thousandths of 120 dB below 0 dB (0 is 0 dB, 1000 is -120 dB).

    Snapshots are created and changed only by SnapshotsManager. They are reference
    counted so that a caller or listener that keeps a Snapshot::Ptr never dangles: once
    the store unloads a snapshot, the object stays valid for whoever still holds it, but
    the store ignores any further operation on it.

    The name and colour may be read on any thread while the store changes them; the
    points never change after creation. A snapshot keeps at most maxPoints points, each
    inside the plotting range (boundPoints), whatever the file holds; the file itself is
    left as it is.
*/
class Snapshot  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Snapshot>;

    //==============================================================================
    /** The points are bounded (boundPoints) on the way in. */
    Snapshot (const juce::String& name, juce::Colour colour, juce::Array<juce::Point<int>> points);

    /** Any thread. The name is the key of the snapshot's element in the file. */
    juce::String getName() const;

    /** Any thread. Colour of the curve and of its row in the snapshot list. */
    juce::Colour getColour() const noexcept;

    /** Any thread. The curve, in file order; never changes after creation. */
    const juce::Array<juce::Point<int>>& getPoints() const noexcept   { return points; }

    //==============================================================================
    /** The most points a snapshot keeps: a recording stores at most 256. */
    static constexpr int maxPoints = 4096;

    /** The plotting range of stored coordinates: x from 20 Hz to 20 kHz, y from +120 dB
        (-1000) to -120 dB (1000), the levels a recording can give.
    */
    static constexpr int minX = 0, maxX = 1000, minY = -1000, maxY = 1000;

    /** The point moved inside the plotting range. */
    static juce::Point<int> clampToPlottingRange (juce::Point<int>) noexcept;

    /** The points a snapshot keeps of a stored curve: every point, clamped, when there are
        at most maxPoints; otherwise maxPoints of them spread evenly along the curve, the
        first and the last always among them.
    */
    static juce::Array<juce::Point<int>> boundPoints (juce::Array<juce::Point<int>> stored);

private:
    //==============================================================================
    friend class SnapshotsManager;

    void setName (const juce::String& newName);
    void setColour (juce::Colour newColour) noexcept;

    mutable juce::SpinLock nameLock;
    juce::String name;
    std::atomic<juce::uint32> argb;
    const juce::Array<juce::Point<int>> points;

    // No leak detector: the process-wide store may still hold snapshots when the
    // library unloads, after the detector's own static counter has gone.
    JUCE_DECLARE_NON_COPYABLE (Snapshot)
};
