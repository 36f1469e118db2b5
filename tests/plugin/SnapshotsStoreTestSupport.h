#pragma once

#include <gtest/gtest.h>
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"
#include <support/MessageLoop.h>
#include <support/TemporaryHome.h>

#include <string>

/** What the tests of the snapshot store and of its file share: where the file lies, its
    bytes written and read as they are, and a fixture with a temporary home and an empty
    store.
*/
namespace snapshotstest
{

//==============================================================================

//==============================================================================
inline juce::File getExpectedFile (const juce::File& home)
{
    return home.getChildFile (".veltmor").getChildFile (".kx analyser").getChildFile ("snapshots.xml");
}

/** The lock file of the snapshot folder under a home. */
inline juce::File lockFileIn (const juce::File& home)
{
    return getExpectedFile (home).getSiblingFile ("snapshots.lock");
}

inline juce::Array<juce::Point<int>> makePoints (std::initializer_list<juce::Point<int>> points)
{
    juce::Array<juce::Point<int>> result;

    for (auto point : points)
        result.add (point);

    return result;
}

inline juce::String documentWith (const juce::StringArray& elements)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SNAPSHOTS>\r\n");

    for (auto& element : elements)
        text << "  " << element << "\r\n";

    return text + "</SNAPSHOTS>\r\n";
}

inline juce::String snapshotElement (const juce::String& name, const juce::String& colour = "ff112233")
{
    return "<SNAPSHOT name=\"" + name + "\" colour=\"" + colour + "\"/>";
}

/** Writes what the test gives, byte for byte, as the snapshot file. */
inline void writeRawFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition (0));
    ASSERT_TRUE (out.truncate().wasOk());

    if (bytes.isEmpty())   // an empty block has no data pointer to write from
        return;

    ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Bytes as a std::string, which compares empty blocks safely (juce::MemoryBlock's
    comparison hands memcmp a null pointer). */
inline std::string asString (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return asString (block);
}

inline juce::StringArray storedNames (const juce::File& file)
{
    juce::StringArray names;

    if (auto root = juce::XmlDocument::parse (file))
        for (auto* child : root->getChildIterator())
            names.add (child->getStringAttribute (SnapshotsXml::nameAttribute));

    return names;
}

/** "A" with numPoints points: x = i mod 1001, y = i mod 997. */
inline juce::String manyPoints (int numPoints)
{
    juce::MemoryOutputStream out;
    out << "<SNAPSHOTS><SNAPSHOT name=\"A\" colour=\"ff00ff00\">";

    for (int i = 0; i < numPoints; ++i)
        out << "<POINT x=\"" << (i % 1001) << "\" y=\"" << (i % 997) << "\"/>";

    out << "</SNAPSHOT></SNAPSHOTS>";
    return out.toUTF8();
}

//==============================================================================
/** Keeps a log of what the store tells it and checks that it is told on the message thread. */
struct RecordingListener  : public SnapshotsManager::Listener
{
    void snapshotAdded (Snapshot* s) override    { record ("added", s); }
    void snapshotChanged (Snapshot* s) override  { record ("changed", s); }
    void snapshotRemoved (Snapshot* s) override  { record ("removed", s); }

    void record (const juce::String& what, Snapshot* s)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        events.add (what + " " + s->getName());
    }

    juce::StringArray events;
};

//==============================================================================
/** Every test gets a temporary home and an empty store, and leaves an empty store. */
class SnapshotsStore  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SnapshotsManager::deleteInstance();
    }

    void TearDown() override
    {
        if (listening)
            store.removeListener (&listener);

        SnapshotsManager::deleteInstance();
        kxtest::dispatchPendingMessages();
    }

    void listen()
    {
        store.addListener (&listener);
        listening = true;
    }

    void writeFile (const juce::StringArray& elements)
    {
        writeRawFile (file, bytesOf (documentWith (elements)));
    }

    kxtest::TemporaryHome home;
    const juce::File file { getExpectedFile (home.getFolder()) };
    SnapshotsManager& store { *SnapshotsManager::getInstance() };
    RecordingListener listener;
    bool listening = false;
};

} // namespace snapshotstest
