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
    produces passes. A String whose bytes are not valid UTF-8 (one made from raw bytes
    cut off inside a character) is refused before anything walks it: JUCE's character
    pointers step over a character's continuation bytes without looking for the end.

    Pure functions but readFile; any thread. The scan is linear in the size of the text.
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

    //==============================================================================
    /** What readFile() found at a file's place. */
    enum class FileStatus
    {
        parsed,     /**< a regular file whose text passed the scan and parsed */
        missing,    /**< nothing at the place */
        empty,      /**< a regular file of no bytes */
        notAFile,   /**< a folder, pipe, device or socket, or a link to one or to nothing */
        tooLarge,   /**< a regular file over the size limit */
        unreadable, /**< the file could not be opened or read */
        refused     /**< the text was refused by the scan or did not parse */
    };

    /** The outcome of readFile(): the document only when the status is parsed. */
    struct FileContent
    {
        FileStatus status = FileStatus::missing;
        std::unique_ptr<juce::XmlElement> document;
    };

    /** Reads a file of outside XML and parses it through parse(). Only a regular file of
        at most maxFileBytes (and maxBytes) is read; a link is followed to the file it
        leads to. Anything else is refused before it is opened, and checked again on the
        opened descriptor, so a pipe or a device put in the file's place is never read and
        never blocks. Nothing on disk is changed.

        Reads the disk; any thread. Costs one read of the file and the scan.
    */
    static FileContent readFile (const juce::File& file, juce::int64 maxFileBytes);

    /** The text of JUCE's binary XML block (as juce::AudioProcessor::copyXmlToBinary writes
        it: the magic number, a little-endian length, UTF-8 text) parsed through parse().
        Null when the block is not one, its text is not valid UTF-8, or parse() refuses it.
    */
    static std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, int sizeInBytes);
};

} // namespace kx
