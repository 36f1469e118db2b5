#pragma once

#include <juce_core/juce_core.h>

namespace kx
{

//==============================================================================
/**
    Parses XML that comes from outside the program (files, hosts' saved states) without
    the risks of handing it to juce::XmlDocument as it comes: JUCE's parser recurses once
    per nesting level, so a deeply nested text overflows the stack; it expands entities
    declared in a DTD, so a small text can grow without bound; and it takes any amount
    of text.

    Before parsing, the raw text is scanned once, without recursion, along the same path
    the parser takes. It is refused unless it is well formed in that sense, nests at most
    maxDepth elements, holds at most maxBytes, has no DTD and uses no entity other than
    the five predefined ones and character references. Everything JUCE's XML writer
    produces passes.

    Pure functions; any thread. The scan is linear in the size of the text.
*/
struct SafeXml
{
    /** Deepest nesting accepted: the document element is level 1. */
    static constexpr int maxDepth = 64;

    /** Largest text accepted, in bytes of UTF-8. */
    static constexpr juce::int64 maxBytes = (juce::int64) 64 * 1024 * 1024;

    /** True when parse() would hand the text to JUCE's parser. */
    static bool isSafeToParse (const juce::String& text);

    /** The document element of the text, or null when the text is refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The text of JUCE's binary XML block (as juce::AudioProcessor::copyXmlToBinary writes
        it: the magic number, a little-endian length, UTF-8 text) parsed through parse().
        Null when the block is not one, its text is not valid UTF-8, or parse() refuses it.
    */
    static std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, int sizeInBytes);
};

} // namespace kx
