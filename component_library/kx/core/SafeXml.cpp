#include "SafeXml.h"
#include "Native.h"

#include <cerrno>

namespace kx
{

namespace
{
    using CharPointer = juce::String::CharPointerType;

    /** Characters of tag and attribute names, as JUCE's parser takes them. */
    bool isNameChar (juce::juce_wchar c) noexcept
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';

        if (c < 0xa0)
            return false;

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    bool startsWith (CharPointer p, const char* prefix) noexcept
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
    }

    /**
        Walks the text along the path of juce::XmlDocument's parser, keeping a count of the
        open elements instead of recursing. Where that parser would carry on past a fault
        (a stray character in a tag, an unknown entity, an unterminated section), the scan
        fails instead: only text whose structure is plain reaches the parser.
    */
    class Scanner
    {
    public:
        explicit Scanner (CharPointer text) noexcept  : p (text) {}

        bool scanDocument() noexcept
        {
            if (! skipWhitespaceAndMarkup())
                return false;

            // A DTD may declare entities that expand without bound: never needed here.
            if (startsWith (p, "<!DOCTYPE") || *p != '<')
                return false;

            int depth = 0;   // open elements around the position

            for (;;)
            {
                // p is at the '<' of a start tag.
                if (depth + 1 > SafeXml::maxDepth)
                    return false;

                ++p;

                if (! isNameChar (*p))
                    return false;

                skipName();

                const auto tag = readRestOfStartTag();

                if (tag == StartTag::faulty)
                    return false;

                if (tag == StartTag::opened)
                    ++depth;
                else if (depth == 0)
                    return true;   // an empty document element: the parser stops here

                if (! skipContent (depth))
                    return false;

                if (depth == 0)
                    return true;   // the parser ignores whatever follows the document element
            }
        }

    private:
        enum class StartTag { opened, closed, faulty };

        void skipName() noexcept
        {
            while (isNameChar (*p))
                ++p;
        }

        bool skipPast (const char* terminator) noexcept
        {
            const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

            if (index < 0)
                return false;

            p += index + (int) std::strlen (terminator);
            return true;
        }

        /** White space, comments and processing instructions, as the parser skips them
            between tokens. False when one of them runs to the end of the text.
        */
        bool skipWhitespaceAndMarkup() noexcept
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();

                if (p.isEmpty())
                    return false;

                if (startsWith (p, "<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith (p, "<?"))
                {
                    p += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** After the tag's name: attributes up to "/>" or ">". */
        StartTag readRestOfStartTag() noexcept
        {
            for (;;)
            {
                if (! skipWhitespaceAndMarkup())
                    return StartTag::faulty;

                const auto c = *p;

                if (c == '/' && p[1] == '>')
                {
                    p += 2;
                    return StartTag::closed;
                }

                if (c == '>')
                {
                    ++p;
                    return StartTag::opened;
                }

                if (! isNameChar (c))
                    return StartTag::faulty;

                skipName();

                if (! skipWhitespaceAndMarkup() || *p != '=')
                    return StartTag::faulty;

                ++p;

                if (! skipWhitespaceAndMarkup() || ! skipQuotedValue())
                    return StartTag::faulty;
            }
        }

        bool skipQuotedValue() noexcept
        {
            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            ++p;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        /** At '&': one of the five predefined entities or a character reference. Any other
            name would need a DTD; JUCE's parser would look for its end anywhere further on.
        */
        bool skipReference() noexcept
        {
            ++p;

            for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            if (*p != '#')
                return false;

            ++p;
            const bool hex = (*p == 'x' || *p == 'X');

            if (hex)
                ++p;

            const int maxDigits = hex ? 8 : 12;   // the parser's own limits
            juce::int64 code = 0;
            int numDigits = 0;

            for (; *p != ';'; ++p)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                       : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

                if (digit < 0 || ++numDigits > maxDigits)
                    return false;

                code = code * (hex ? 16 : 10) + digit;
            }

            ++p;
            return numDigits > 0 && code <= 0x10ffff;
        }

        /** Inside an element: text, references, comments, processing instructions, CDATA,
            close tags (each one closes the innermost element, whatever its name, as the
            parser takes it). Returns at the next start tag or once depth reaches 0.
        */
        bool skipContent (int& depth) noexcept
        {
            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;   // elements still open at the end

                if (c == '&')
                {
                    if (! skipReference())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    ++p;
                    continue;
                }

                if (p[1] == '/')
                {
                    if (! skipPast (">"))
                        return false;

                    if (--depth == 0)
                        return true;
                }
                else if (startsWith (p, "<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith (p, "<![CDATA["))
                {
                    p += 9;

                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (p[1] == '?')
                {
                    p += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else if (isNameChar (p[1]))
                {
                    return true;   // a child's start tag
                }
                else
                {
                    return false;  // "<!...", "< name", "<>": not an element the parser would take
                }
            }
        }

        CharPointer p;
    };
}

//==============================================================================
bool SafeXml::isSafeToParse (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    if ((juce::int64) numBytes > maxBytes
         || ! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) numBytes))
        return false;

    return Scanner (text.getCharPointer()).scanDocument();
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (! isSafeToParse (text))
        return {};

    return juce::XmlDocument::parse (text);
}

SafeXml::FileContent SafeXml::readFile (const juce::File& file, juce::int64 maxFileBytes)
{
    FileContent content;
    const auto path = file.getFullPathName();
    const auto limit = juce::jlimit ((juce::int64) 0, maxBytes, maxFileBytes);

    if (path.isEmpty())
        return content;

    juce::MemoryBlock bytes;
    int error = 0;

    switch (native::readRegularFile (file, limit, native::Links::follow, bytes, error))
    {
        case native::ReadOutcome::read:      content.status = FileStatus::parsed; break;
        case native::ReadOutcome::missing:   content.status = FileStatus::missing; break;
        case native::ReadOutcome::notAFile:  content.status = FileStatus::notAFile; break;
        case native::ReadOutcome::tooLarge:  content.status = FileStatus::tooLarge; break;
        case native::ReadOutcome::failed:    content.status = FileStatus::unreadable; break;
    }

    if (content.status != FileStatus::parsed)
        return content;

    if (bytes.isEmpty())
    {
        content.status = FileStatus::empty;
        return content;
    }

    // Bytes that are not valid UTF-8 are read as Windows-1252 (as File::loadFileAsString
    // reads them), so the String holds valid UTF-8 whatever the file holds.
    content.document = parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    if (content.document == nullptr)
        content.status = FileStatus::refused;

    return content;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SafeXml::parseBinaryBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!"

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = juce::jmin (sizeInBytes - 8, declaredLength);

    // JUCE's own reader takes the bytes unchecked; an invalid sequence would lead its
    // character pointer past the end of the text.
    if ((juce::int64) length > maxBytes || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    return parse (juce::String::fromUTF8 (text, length));
}

} // namespace kx
