/*
 * Tests kx::SafeXml along its four ways in: isSafeToParse and parse on text, parseBinaryBlock on
 * state blocks laid out as JUCE stores them, and readFile on paths on disk. The text table pairs
 * accepted documents with ones that must be refused for depth past 64 levels, a doctype, an
 * undeclared entity, broken syntax or truncated UTF-8, and a separate test pins the byte limit.
 * File cases build each kind of path with JUCE and POSIX calls inside a temporary home and check
 * the status readFile reports, with a document returned only when the status is parsed.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>

#include <kx/core/SafeXml.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <support/TemporaryHome.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using kxtest::caseName;

juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toUTF8();
}

/** depth elements, each inside the one before. */
juce::String nested (int depth)
{
    // nested (64) is the deepest text accepted: 64 opening tags followed by 64 closing ones.
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

/** A String holding these bytes as they are, valid UTF-8 or not, as one made from raw
    data by a careless caller would (the String's own constructors copy them unchecked).
*/
juce::String rawString (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes));
}

/** An opening that JUCE's parser recovers from, followed by more levels than any stack
    holds: if the guard let it through, parsing it would crash the test.
*/
juce::String deepAfter (const juce::String& opening)
{
    return "<R>" + opening + repeated ("<b>", 100000) + repeated ("</b>", 100000) + "</R>";
}

//==============================================================================
struct TextCase
{
    const char* name;
    juce::String text;
    // Whether isSafeToParse accepts the text; parse must return a document in exactly those cases.
    bool accepted;
};

class SafeXmlText : public ::testing::TestWithParam<TextCase> {};

TEST_P (SafeXmlText, IsAcceptedOnlyWhenPlainAndShallow)
{
    const auto& c = GetParam();
    EXPECT_EQ (kx::SafeXml::isSafeToParse (c.text), c.accepted);

    // parse and isSafeToParse must agree case by case, so the check never passes text that parse
    // then refuses, or the reverse.
    const auto parsed = kx::SafeXml::parse (c.text);
    EXPECT_EQ (parsed != nullptr, c.accepted);
}

// Depth counts nesting, not elements: 1000 siblings under one root pass, while a self-closing
// element at level 65 fails like an open one. Text after the root element is ignored, numeric
// references up to 0x10FFFF pass while 0x110000 fails, and a doctype or an entity the text never
// declares is refused.
INSTANTIATE_TEST_SUITE_P (SafeXml, SafeXmlText, ::testing::Values (
    TextCase { "EmptyRoot",               "<A/>",                                                      true },
    TextCase { "DeclarationAndComments",  "<?xml version=\"1.0\"?>\r\n<!-- c --><A><!-- d --></A>",    true },
    TextCase { "SixtyFourLevels",         nested (64),                                                 true },
    TextCase { "SixtyFiveLevels",         nested (65),                                                 false },
    TextCase { "EmptyElementAtLevel65",   repeated ("<a>", 64) + "<b/>" + repeated ("</a>", 64),       false },
    TextCase { "HundredThousandLevels",   nested (100000),                                             false },
    TextCase { "UnclosedLevels",          repeated ("<a>", 100000),                                    false },
    TextCase { "QuotesAndReferences",     "<A n='x &amp; &lt;&GT; &#10;&#x1F3A7;' m=\"'\">t&quot;<![CDATA[<x>]]></A>", true },
    TextCase { "SiblingsDoNotNest",       "<A>" + repeated ("<B/>", 1000) + "</A>",                    true },
    TextCase { "TrailingTextIgnored",     "<A/>junk <<<",                                              true },
    TextCase { "Doctype",                 "<!DOCTYPE A [<!ENTITY e \"x\">]><A>&e;</A>",                false },
    TextCase { "UnknownEntity",           "<A>&e;</A>",                                                false },
    TextCase { "EntityThatLooksLikeTags", deepAfter ("&<c><c>;"),                                      false },
    TextCase { "StrayQuoteInTag",         deepAfter ("<a \"x>"),                                       false },
    TextCase { "ValueWithoutQuotes",      deepAfter ("<a b=c>"),                                       false },
    TextCase { "GapAfterBracket",         "< A/>",                                                     false },
    TextCase { "UnterminatedComment",     "<A><!-- never closed </A>",                                 false },
    TextCase { "UnterminatedCdata",       "<A><![CDATA[ never closed </A>",                            false },
    TextCase { "UnterminatedValue",       "<A b=\"never closed/>",                                     false },
    TextCase { "CharacterBeyondUnicode",  "<A>&#x110000;</A>",                                         false },
    TextCase { "NotXml",                  "not xml",                                                   false },
    TextCase { "Empty",                   "",                                                          false },
    // Cut off inside a character: walking past the lead byte would step over the end.
    TextCase { "EndsOnFourByteLead",      rawString ("<A>\xf0"),                                       false },
    TextCase { "EndsOnFourByteLeadLonger", rawString ("<AB>\xf0"),                                     false },
    TextCase { "EndsInsideThreeByteChar", rawString ("<A b=\"\xe2\x82"),                               false },
    TextCase { "EndsInsideValueAfterDoc", rawString ("<A/>\xf4\x8f"),                                  false },
    TextCase { "StrayContinuationByte",   rawString ("<A>\x80</A>"),                                   false }),
    caseName<TextCase>);

TEST (SafeXml, ReadsWhatJuceWrites)
{
    juce::XmlElement root ("SNAPSHOTS");
    auto* snapshot = root.createNewChildElement ("SNAPSHOT");
    // The name packs characters the writer must escape or encode: markup, both quotes, a newline,
    // a tab, a control character, two- and four-byte UTF-8 and a CDATA terminator.
    snapshot->setAttribute ("name", juce::String::fromUTF8 ("<tag> & \"q\" 'a'\n\t\x01 Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xa7 ]]>"));
    snapshot->setAttribute ("colour", "ff33cccc");
    snapshot->createNewChildElement ("POINT")->setAttribute ("x", 12);
    root.createNewChildElement ("TEXT")->addTextElement ("text & <more>");

    juce::XmlElement::TextFormat format;
    // Wrapping at 60 columns splits the attributes over several lines, so the parser must take
    // line breaks between them.
    format.lineWrapLength = 60;
    const auto text = root.toString (format);

    const auto parsed = kx::SafeXml::parse (text);
    ASSERT_NE (parsed, nullptr);
    // false makes isEquivalentTo compare the attributes in their order as well.
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
}

TEST (SafeXml, SizeLimitIsExact)
{
    // A comment pads the document to the size wanted without adding elements.
    const juce::String head ("<A><!--"), tail ("--></A>");
    // head and tail are 7 bytes each, so the padding is maxBytes - 14 spaces and the document is
    // exactly maxBytes long.
    const auto padding = (int) kx::SafeXml::maxBytes - head.length() - tail.length();

    // One byte beyond the limit is reserved for the over-limit string; it is written only before
    // that string is made, and the first string reads just maxBytes bytes.
    juce::MemoryBlock bytes ((size_t) kx::SafeXml::maxBytes + 1);
    auto* data = static_cast<char*> (bytes.getData());
    std::memcpy (data, head.toRawUTF8(), (size_t) head.length());
    std::memset (data + head.length(), ' ', (size_t) padding);
    std::memcpy (data + head.length() + padding, tail.toRawUTF8(), (size_t) tail.length());

    const auto atLimit = juce::String::fromUTF8 (data, (int) kx::SafeXml::maxBytes);
    ASSERT_EQ ((juce::int64) atLimit.getNumBytesAsUTF8(), kx::SafeXml::maxBytes);
    EXPECT_TRUE (kx::SafeXml::isSafeToParse (atLimit));

    // The extra byte is a space after the root, which the trailing-text rule accepts, so size
    // alone refuses the second string.
    data[kx::SafeXml::maxBytes] = ' ';
    const auto overLimit = juce::String::fromUTF8 (data, (int) kx::SafeXml::maxBytes + 1);
    EXPECT_FALSE (kx::SafeXml::isSafeToParse (overLimit));
}

//==============================================================================
/** A block as juce::AudioProcessor::copyXmlToBinary lays it out, from raw text bytes. */
juce::MemoryBlock binaryBlock (const char* text, size_t length)
{
    // Header word, then the text's length, the text itself and a zero byte.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) length);
    out.write (text, length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (SafeXml, BinaryBlocksAreReadLikeJuceButGuarded)
{
    juce::XmlElement element ("KX_ANALYSER");
    element.setAttribute ("snapshot0", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    juce::MemoryBlock written;
    // A block from JUCE's own writer must read back equal, non-ASCII attribute included.
    juce::AudioProcessor::copyXmlToBinary (element, written);

    const auto read = kx::SafeXml::parseBinaryBlock (written.getData(), (int) written.getSize());
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&element, false));

    // The 100000-level nesting refused as text must be refused inside a block too.
    const auto deep = nested (100000);
    const auto deepBlock = binaryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8());
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (deepBlock.getData(), (int) deepBlock.getSize()), nullptr);

    // A lead byte with its continuation bytes missing, at the very end of the text.
    const char invalid[] = "<A b=\"\xf7";
    // sizeof less one drops the array's terminator; binaryBlock appends its own zero byte after
    // the counted length.
    const auto invalidBlock = binaryBlock (invalid, sizeof (invalid) - 1);
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (invalidBlock.getData(), (int) invalidBlock.getSize()), nullptr);

    // A null pointer and a block cut to its 8 header bytes, whose length field claims more text
    // than the block holds, must both give nullptr.
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (nullptr, 100), nullptr);
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (written.getData(), 8), nullptr);
}

//==============================================================================
/** What a test puts at a file's place. */
enum class Place { regularFile, emptyFile, nothing, folder, fifo, linkToDevZero, linkToFile, danglingLink, atLimit, overLimit };

struct FileCase
{
    std::string name;
    Place place;
    kx::SafeXml::FileStatus status;
};

class SafeXmlFile : public ::testing::TestWithParam<FileCase>
{
protected:
    // Size limit passed to readFile: a 4096-byte document must parse, and 4097 bytes must report
    // tooLarge.
    static constexpr juce::int64 limit = 4096;

    /** A document of exactly numBytes bytes, padded with a comment. */
    static std::string documentOfSize (size_t numBytes)
    {
        const std::string head = "<A><!--", tail = "--></A>";
        // numBytes must be at least 14, head and tail together, or the size_t subtraction wraps
        // round.
        return head + std::string (numBytes - head.size() - tail.size(), ' ') + tail;
    }

    void make (Place place)
    {
        const auto path = file.getFullPathName().toStdString();
        const auto other = home.getFolder().getChildFile ("other.xml");

        switch (place)
        {
            case Place::regularFile:    ASSERT_TRUE (file.replaceWithText ("<A b=\"1\"/>")); break;
            case Place::emptyFile:      ASSERT_TRUE (file.create().wasOk()); break;
            case Place::nothing:        break;
            case Place::folder:         ASSERT_TRUE (file.createDirectory().wasOk()); break;
            case Place::fifo:           ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); break;
            // /dev/zero never ends; the case expects notAFile, so readFile must not treat the
            // device as a document.
            case Place::linkToDevZero:  ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); break;
            // The link targets other.xml, which this case never creates, so the target is missing.
            case Place::danglingLink:   ASSERT_EQ (::symlink (other.getFullPathName().toRawUTF8(), path.c_str()), 0); break;
            case Place::atLimit:        ASSERT_TRUE (file.replaceWithText (documentOfSize ((size_t) limit))); break;
            case Place::overLimit:      ASSERT_TRUE (file.replaceWithText (documentOfSize ((size_t) limit + 1))); break;

            case Place::linkToFile:
                ASSERT_TRUE (other.replaceWithText ("<A b=\"1\"/>"));
                ASSERT_EQ (::symlink (other.getFullPathName().toRawUTF8(), path.c_str()), 0);
                break;
        }
    }

    kxtest::TemporaryHome home;
    const juce::File file { home.getFolder().getChildFile ("file.xml") };
};

TEST_P (SafeXmlFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    make (GetParam().place);

    // A pipe opened for reading in the blocking way would wait here for a writer.
    const auto content = kx::SafeXml::readFile (file, limit);

    EXPECT_EQ (content.status, GetParam().status);
    // A document comes back exactly when the status is parsed; every other status leaves it null.
    EXPECT_EQ (content.document != nullptr, GetParam().status == kx::SafeXml::FileStatus::parsed);
}

using Status = kx::SafeXml::FileStatus;

// Links are followed, so a link to a regular file parses, while a dangling link reports notAFile,
// not missing.
INSTANTIATE_TEST_SUITE_P (SafeXml, SafeXmlFile, ::testing::Values (
    FileCase { "RegularFile",      Place::regularFile,    Status::parsed },
    FileCase { "EmptyFile",        Place::emptyFile,      Status::empty },
    FileCase { "Nothing",          Place::nothing,        Status::missing },
    FileCase { "Folder",           Place::folder,         Status::notAFile },
    FileCase { "Fifo",             Place::fifo,           Status::notAFile },
    FileCase { "LinkToDevZero",    Place::linkToDevZero,  Status::notAFile },
    FileCase { "LinkToFile",       Place::linkToFile,     Status::parsed },
    FileCase { "DanglingLink",     Place::danglingLink,   Status::notAFile },
    FileCase { "AtTheLimit",       Place::atLimit,        Status::parsed },
    FileCase { "OverTheLimit",     Place::overLimit,      Status::tooLarge }),
    caseName<FileCase>);

TEST (SafeXml, FilesAreReadAsJuceReadsThemAndRefusedLikeText)
{
    kxtest::TemporaryHome home;
    const auto file = home.getFolder().getChildFile ("file.xml");

    // Not UTF-8: read as Windows-1252, as File::loadFileAsString reads it.
    ASSERT_TRUE (file.replaceWithData ("<A b=\"\xe9\"/>", 10));
    auto content = kx::SafeXml::readFile (file, 1024);
    ASSERT_NE (content.document, nullptr);
    EXPECT_EQ (content.document->getStringAttribute ("b"), juce::String::charToString ((juce::juce_wchar) 0xe9));

    ASSERT_TRUE (file.replaceWithText (nested (65)));
    // The limit is a full mebibyte, so the refusal comes from the depth of 65 and not from size.
    content = kx::SafeXml::readFile (file, 1024 * 1024);
    EXPECT_EQ (content.status, Status::refused);
    EXPECT_EQ (content.document, nullptr);
}

} // namespace
