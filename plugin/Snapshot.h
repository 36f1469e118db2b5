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
    points never change after creation.
*/
class Snapshot  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Snapshot>;

    //==============================================================================
    Snapshot (const juce::String& name, juce::Colour colour, juce::Array<juce::Point<int>> points);

    /** Any thread. The name is the key of the snapshot's element in the file. */
    juce::String getName() const;

    /** Any thread. Colour of the curve and of its row in the snapshot list. */
    juce::Colour getColour() const noexcept;

    /** Any thread. The curve, in file order; never changes after creation. */
    const juce::Array<juce::Point<int>>& getPoints() const noexcept   { return points; }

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
