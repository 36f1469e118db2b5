/*
 * Tests how LibraryProcessor saves and restores its state in JUCE's binary XML block: the
 * parameters and one extra ValueTree, written under a KX_TEST_STATE root with PARAM children and
 * at most one EXTRA child. Round-trip tests save from one processor and restore into a fresh one,
 * so the values must come from the block. Parameterised suites feed garbage, truncated, empty,
 * null, foreign-rooted, plain-text and hostile blocks, and expect gain, mode and the extra state
 * to stay as setStateBefore left them. Further tests check the fixed answers, the owned update
 * checker, and that every save taken while another thread replaces the extra state holds exactly
 * one EXTRA child.
 */
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/HostileXml.h"
#include "support/LibraryProcessor.h"

#include <thread>

namespace
{

using kxtest::LibraryProcessor;

// Builds an EXTRA tree with a name property and one nested ITEM child, so isEquivalentTo checks
// compare properties and children; two calls with the same name give equivalent trees.
juce::ValueTree makeExtraState (const juce::String& name)
{
    juce::ValueTree extra ("EXTRA");
    extra.setProperty ("name", name, nullptr);
    extra.appendChild (juce::ValueTree ("ITEM").setProperty ("index", 7, nullptr), nullptr);
    return extra;
}

// Wraps getStateInformation so a test gets the saved block back as a value.
juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Converts hand-written XML text into a block in the processor's binary format; text that fails to
// parse leaves the block empty.
juce::MemoryBlock toBinary (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;

    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

// Counts direct children only, with a case-sensitive tag match, so a nested or differently cased
// EXTRA is not counted.
int countChildrenTagged (const juce::XmlElement& root, const juce::String& tag)
{
    int count = 0;

    for (auto* child : root.getChildIterator())
        if (child->getTagName() == tag)
            ++count;

    return count;
}

//==============================================================================
TEST (LibraryProcessor, StateComesBackWhole)
{
    LibraryProcessor source;
    source.setGain (0.25f);
    source.setMode (3);
    source.setExtraState (makeExtraState ("a b"));

    const auto state = saveState (source);

    LibraryProcessor target;
    // Restoring into a separate processor shows the values came from the block and not from
    // defaults.
    target.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FLOAT_EQ (target.getGain(), 0.25f);
    EXPECT_EQ (target.getMode(), 3);
    // isEquivalentTo also compares children, so the ITEM child must survive the round trip too.
    EXPECT_TRUE (target.getExtraState().isEquivalentTo (makeExtraState ("a b")));
}

TEST (LibraryProcessor, SavedDocumentIsTheParameterStateWithTheExtraStateOnce)
{
    LibraryProcessor processor;
    processor.setExtraState (makeExtraState ("new"));

    // A stale copy already inside the parameter state is replaced, not repeated.
    processor.parameters.state.appendChild (juce::ValueTree ("EXTRA").setProperty ("name", "old", nullptr), nullptr);

    // The saved document must replace the stale EXTRA child rather than add a second one.
    const auto state = saveState (processor);

    // JUCE's binary XML block: magic number, little-endian length, text, terminating zero.
    ASSERT_GE (state.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (state.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text: total size minus 4 magic bytes, 4 length bytes and 1
    // terminating zero, so a 109-byte block carries 100 bytes of text.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "KX_TEST_STATE");
    EXPECT_EQ (countChildrenTagged (*root, "EXTRA"), 1);
    EXPECT_EQ (root->getChildByName ("EXTRA")->getStringAttribute ("name"), "new");
    // One PARAM child for each of the two parameters, gain and mode.
    EXPECT_EQ (countChildrenTagged (*root, "PARAM"), 2);
}

TEST (LibraryProcessor, AnInvalidExtraStateIsLeftOut)
{
    LibraryProcessor processor;
    // A default-constructed ValueTree is invalid.
    processor.setExtraState ({});

    const auto state = saveState (processor);
    const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (root, nullptr);

    // Every child must be a PARAM, so no EXTRA element was written for the invalid tree.
    for (auto* child : root->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");

    // Restoring that document changes the parameters and keeps the (invalid) extra state.
    LibraryProcessor target;
    target.setMode (4);
    target.setStateInformation (state.getData(), (int) state.getSize());
    // The saving processor kept its default mode of 1, so seeing 1 instead of 4 shows the restore
    // overwrote the parameters.
    EXPECT_EQ (target.getMode(), 1);
}

TEST (LibraryProcessor, RootAndExtraTagsAreComparedIgnoringCase)
{
    // Both the root and the extra tag are lower case here, and the restore must still take all
    // three values.
    const auto state = toBinary ("<kx_test_state>"
                                 "<PARAM id=\"gain\" value=\"0.75\"/><PARAM id=\"mode\" value=\"2\"/>"
                                 "<extra name=\"lower\"/>"
                                 "</kx_test_state>");

    LibraryProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FLOAT_EQ (processor.getGain(), 0.75f);
    EXPECT_EQ (processor.getMode(), 2);
    EXPECT_EQ (processor.getExtraState().getProperty ("name").toString(), "lower");
}

TEST (LibraryProcessor, ADocumentWithoutTheExtraChildKeepsTheExtraState)
{
    // No EXTRA child: the parameters restore, and the extra state set beforehand must remain.
    const auto state = toBinary ("<KX_TEST_STATE><PARAM id=\"gain\" value=\"0.125\"/><PARAM id=\"mode\" value=\"0\"/></KX_TEST_STATE>");

    LibraryProcessor processor;
    processor.setExtraState (makeExtraState ("kept"));
    processor.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_FLOAT_EQ (processor.getGain(), 0.125f);
    EXPECT_EQ (processor.getMode(), 0);
    EXPECT_TRUE (processor.getExtraState().isEquivalentTo (makeExtraState ("kept")));
}

//==============================================================================
struct RejectedCase
{
    std::string name;
    juce::MemoryBlock data;
    // When set, a null pointer is passed while the size stays 16, so the processor must check the
    // pointer itself and not only the size.
    bool nullPointer = false;
};

/** Gives the processor a state of its own, for a refused block to leave as it is. */
void setStateBefore (LibraryProcessor& processor)
{
    processor.setGain (0.25f);
    processor.setMode (3);
    processor.setExtraState (makeExtraState ("before"));
}

/** Expects the state that setStateBefore gave, untouched. */
void expectStateBefore (LibraryProcessor& processor)
{
    EXPECT_FLOAT_EQ (processor.getGain(), 0.25f);
    EXPECT_EQ (processor.getMode(), 3);
    EXPECT_TRUE (processor.getExtraState().isEquivalentTo (makeExtraState ("before")));
}

class RejectedState  : public ::testing::TestWithParam<RejectedCase> {};

TEST_P (RejectedState, LeavesBothTreesUntouched)
{
    LibraryProcessor processor;
    setStateBefore (processor);

    const auto& data = GetParam().data;
    // Each case passes its own bytes and size, except NullData, which passes a null pointer with a
    // nonzero size.
    processor.setStateInformation (GetParam().nullPointer ? nullptr : data.getData(), (int) data.getSize());

    expectStateBefore (processor);
}

juce::MemoryBlock garbage()
{
    // A repeatable 64-byte pattern of (i * 37 + 11) cast to char; its first four bytes do not
    // match the binary header's magic number.
    juce::MemoryBlock block (64);

    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (i * 37 + 11);

    return block;
}

juce::MemoryBlock truncated()
{
    auto block = toBinary ("<KX_TEST_STATE><PARAM id=\"gain\" value=\"0.9\"/><EXTRA name=\"x\"/></KX_TEST_STATE>");
    // Halving cuts the text mid-element, and the header's length field still gives the full text
    // length, which is larger than the bytes now present.
    block.setSize (block.getSize() / 2);
    return block;
}

// OtherRoot is a well-formed block whose root is not the processor's tag, and PlainText is XML
// text with no binary header at all.
INSTANTIATE_TEST_SUITE_P (LibraryProcessor, RejectedState, ::testing::Values (
    RejectedCase { "Garbage",     garbage() },
    RejectedCase { "Truncated",   truncated() },
    RejectedCase { "Empty",       juce::MemoryBlock() },
    RejectedCase { "NullData",    juce::MemoryBlock (16), true },
    RejectedCase { "OtherRoot",   toBinary ("<OTHER><PARAM id=\"gain\" value=\"0.9\"/><EXTRA name=\"x\"/></OTHER>") },
    RejectedCase { "PlainText",   juce::MemoryBlock ("<KX_TEST_STATE/>", 16) }),
    kxtest::caseName<RejectedCase>);

//==============================================================================
class HostileLibraryState  : public ::testing::TestWithParam<kxtest::HostileText> {};

TEST_P (HostileLibraryState, IsRefusedWithoutReadingPastItsEnd)
{
    LibraryProcessor processor;
    setStateBefore (processor);

    // The block as a host hands it over: exactly its bytes on the heap, no terminating
    // zero after the text, so a read past the end is a read outside the allocation.
    const auto& text = GetParam().bytes;
    std::vector<char> block (8 + text.size());
    // swapIfBigEndian stores both header words little-endian on any host, the order
    // littleEndianInt reads them back in.
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    // The length field equals the text size exactly, so the header never points beyond the
    // allocation.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    std::memcpy (block.data(), &magic, 4);
    std::memcpy (block.data() + 4, &length, 4);
    std::memcpy (block.data() + 8, text.data(), text.size());

    processor.setStateInformation (block.data(), (int) block.size());

    expectStateBefore (processor);
}

// The hostile texts are built around the processor's own root tag, so refusing them cannot depend
// on a wrong tag.
INSTANTIATE_TEST_SUITE_P (LibraryProcessor, HostileLibraryState,
                          ::testing::ValuesIn (kxtest::makeHostileTexts ("KX_TEST_STATE")),
                          kxtest::caseName<kxtest::HostileText>);

//==============================================================================
TEST (LibraryProcessor, FixedAnswers)
{
    LibraryProcessor processor;

    // These are the values the processor reports to a host; one program with an empty name.
    EXPECT_EQ (processor.getName(), "KX Analyser");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
}

TEST (LibraryProcessor, OwnsAVersionCheckerItDoesNotStart)
{
    LibraryProcessor processor;

    // The processor creates the update checker when it is constructed, but its thread must not be
    // running yet.
    ASSERT_NE (processor.autoUpdateManager, nullptr);
    EXPECT_FALSE (processor.autoUpdateManager->isThreadRunning());
    EXPECT_EQ (processor.autoUpdateManager->settingsTag, "AUTOUPDATE");
}

TEST (LibraryProcessor, StressSavingWhileTheExtraStateChanges)
{
    LibraryProcessor processor;
    // Atomic because the writer thread sets it and the saving loop reads it.
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        // 2000 replacements, the last one named "1999".
        for (int i = 0; i < 2000; ++i)
            processor.setExtraState (makeExtraState (juce::String (i)));

        done = true;
    });

    int numSaved = 0;

    // do-while saves at least once even if the writer finishes first, so numSaved ends above zero;
    // every save must parse and hold exactly one EXTRA child, never a missing or doubled one.
    do
    {
        const auto state = saveState (processor);
        const auto root = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (root, nullptr);
        ASSERT_EQ (countChildrenTagged (*root, "EXTRA"), 1);
        ++numSaved;
    }
    while (! done);

    writer.join();
    EXPECT_GT (numSaved, 0);
    // After join, the writer's last replacement (i = 1999) is the extra state that remains.
    EXPECT_EQ (processor.getExtraState().getProperty ("name").toString(), "1999");
}

} // namespace
