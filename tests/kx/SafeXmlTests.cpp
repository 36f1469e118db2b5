#include <gtest/gtest.h>
#include <support/CaseName.h>

#include <kx/SafeXml.h>
#include <juce_audio_processors/juce_audio_processors.h>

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
    return repeated ("<a>", depth) + repeated ("</a>", depth);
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
    bool accepted;
};

class SafeXmlText : public ::testing::TestWithParam<TextCase> {};

TEST_P (SafeXmlText, IsAcceptedOnlyWhenPlainAndShallow)
{
    const auto& c = GetParam();
    EXPECT_EQ (kx::SafeXml::isSafeToParse (c.text), c.accepted);

    const auto parsed = kx::SafeXml::parse (c.text);
    EXPECT_EQ (parsed != nullptr, c.accepted);
}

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
    TextCase { "Empty",                   "",                                                          false }),
    caseName<TextCase>);

TEST (SafeXml, ReadsWhatJuceWrites)
{
    juce::XmlElement root ("SNAPSHOTS");
    auto* snapshot = root.createNewChildElement ("SNAPSHOT");
    snapshot->setAttribute ("name", juce::String::fromUTF8 ("<tag> & \"q\" 'a'\n\t\x01 Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xa7 ]]>"));
    snapshot->setAttribute ("colour", "ff33cccc");
    snapshot->createNewChildElement ("POINT")->setAttribute ("x", 12);
    root.createNewChildElement ("TEXT")->addTextElement ("text & <more>");

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    const auto text = root.toString (format);

    const auto parsed = kx::SafeXml::parse (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&root, false));
}

TEST (SafeXml, SizeLimitIsExact)
{
    // A comment pads the document to the size wanted without adding elements.
    const juce::String head ("<A><!--"), tail ("--></A>");
    const auto padding = (int) kx::SafeXml::maxBytes - head.length() - tail.length();

    juce::MemoryBlock bytes ((size_t) kx::SafeXml::maxBytes + 1);
    auto* data = static_cast<char*> (bytes.getData());
    std::memcpy (data, head.toRawUTF8(), (size_t) head.length());
    std::memset (data + head.length(), ' ', (size_t) padding);
    std::memcpy (data + head.length() + padding, tail.toRawUTF8(), (size_t) tail.length());

    const auto atLimit = juce::String::fromUTF8 (data, (int) kx::SafeXml::maxBytes);
    ASSERT_EQ ((juce::int64) atLimit.getNumBytesAsUTF8(), kx::SafeXml::maxBytes);
    EXPECT_TRUE (kx::SafeXml::isSafeToParse (atLimit));

    data[kx::SafeXml::maxBytes] = ' ';
    const auto overLimit = juce::String::fromUTF8 (data, (int) kx::SafeXml::maxBytes + 1);
    EXPECT_FALSE (kx::SafeXml::isSafeToParse (overLimit));
}

//==============================================================================
/** A block as juce::AudioProcessor::copyXmlToBinary lays it out, from raw text bytes. */
juce::MemoryBlock binaryBlock (const char* text, size_t length)
{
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
    juce::AudioProcessor::copyXmlToBinary (element, written);

    const auto read = kx::SafeXml::parseBinaryBlock (written.getData(), (int) written.getSize());
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&element, false));

    const auto deep = nested (100000);
    const auto deepBlock = binaryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8());
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (deepBlock.getData(), (int) deepBlock.getSize()), nullptr);

    // A lead byte with its continuation bytes missing, at the very end of the text.
    const char invalid[] = "<A b=\"\xf7";
    const auto invalidBlock = binaryBlock (invalid, sizeof (invalid) - 1);
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (invalidBlock.getData(), (int) invalidBlock.getSize()), nullptr);

    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (nullptr, 100), nullptr);
    EXPECT_EQ (kx::SafeXml::parseBinaryBlock (written.getData(), 8), nullptr);
}

} // namespace
