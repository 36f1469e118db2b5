#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    The snapshot file's format, named in one place: a SNAPSHOTS root holding one SNAPSHOT
    element per snapshot, in the order they were stored, with its name and its colour
    (ARGB in hexadecimal) as attributes and one POINT child per point with its x and y.

    Everything that reads or writes the file takes its tags and attributes from here.
*/
namespace SnapshotsXml
{
    inline constexpr const char* rootTag         = "SNAPSHOTS";
    inline constexpr const char* snapshotTag     = "SNAPSHOT";
    inline constexpr const char* pointTag        = "POINT";

    inline constexpr const char* nameAttribute   = "name";
    inline constexpr const char* colourAttribute = "colour";
    inline constexpr const char* xAttribute      = "x";
    inline constexpr const char* yAttribute      = "y";

    /** A snapshot element's colour; one without a readable colour is transparent black. */
    inline juce::Colour readColour (const juce::XmlElement& snapshot)
    {
        return juce::Colour ((juce::uint32) snapshot.getStringAttribute (colourAttribute).getHexValue32());
    }
}
