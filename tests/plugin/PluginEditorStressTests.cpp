#include <gtest/gtest.h>
#include <qv/GlobalMessageId.h>
#include <support/FakeAudioThread.h>
#include <support/MessageLoop.h>
#include <support/TemporaryHome.h>

#include "PluginEditorTestSupport.h"

//==============================================================================
TEST (PluginEditorStress, EditorsOpenAndCloseWhileBlocksPlayAndRecordingsToggle)
{
    kxtest::TemporaryHome home;
    SnapshotsManager::deleteInstance();

    auto processor = kxtest::makePreparedProcessor();
    kxtest::FakeAudioThread audio (*processor, 11);
    auto numStops = 0;

    // Rounds for three seconds (a few hundred in a release build, fewer under the
    // sanitizers), and never fewer than twenty.
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    int round = 0;

    for (; round < 20 || juce::Time::getMillisecondCounter() < end; ++round)
    {
        auto editor = kxtest::openEditor (*processor);
        auto& recorder = editor->getSnapshotsComponent();

        // Start a recording through the bus, as the Record button does.
        qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
        kxtest::dispatchPendingMessages();
        EXPECT_TRUE (recorder.isRecording());

        audio.waitForBlocks (3, 10000);

        recorder.timerCallback();

        // Every fourth round stops and stores; the others close while still recording.
        if (round % 4 == 0)
        {
            recorder.messageReceived (GlobalMessageId::recordingToggled);
            ++numStops;
        }

        if (round % 3 == 0)
            editor->setSize (720 + round, 360 + round);
    }

    EXPECT_GE (audio.getNumBlocks(), round * 3);
    EXPECT_FALSE (processor->editorOpen.load());
    EXPECT_EQ (processor->snapshotsRecorder, nullptr);

    auto file = juce::XmlDocument::parse (SnapshotsManager::getSnapshotsFile());
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getNumChildElements(), numStops);
}
