#include <gtest/gtest.h>
#include <qv/GlobalMessageId.h>
#include <support/FakeAudioThread.h>
#include <support/MessageLoop.h>
#include <support/PluginState.h>
#include <support/TemporaryHome.h>

#include "PluginEditorTestSupport.h"

#include <atomic>
#include <thread>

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

TEST (PluginEditorStress, EditorsOpenAndCloseWhileTheHostPreparesOnAnotherThread)
{
    kxtest::TemporaryHome home;
    SnapshotsManager::deleteInstance();

    auto processor = kxtest::makePreparedProcessor();
    kxtest::FakeAudioThread audio (*processor, 23);

    // A host that prepares again, with ever other block sizes, while an editor opens.
    std::atomic<bool> stop { false };
    std::atomic<int> numPrepares { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            processor->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 64 << (i % 9));
            ++numPrepares;
            std::this_thread::yield();
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 3000;
    int round = 0;

    for (; round < 20 || juce::Time::getMillisecondCounter() < end; ++round)
    {
        auto editor = kxtest::openEditor (*processor);
        audio.waitForBlocks (2, 10000);

        // The meters measure what reached them while the host keeps preparing.
        auto& page = editor->getMetersComponent();
        page.getLevelMeter (round % 2).setSize (15, 200);
        kxtest::dispatchPendingMessages();
    }

    stop = true;
    host.join();

    EXPECT_GT (numPrepares.load(), 0);
    EXPECT_GE (audio.getNumBlocks(), round * 2);
    EXPECT_TRUE (processor->meters.isEmpty());
    EXPECT_EQ (processor->correlationMeter, nullptr);
    EXPECT_TRUE (processor->analysers.empty());
}

TEST (PluginEditorStress, EditorsShowWhatTheHostRestoresOnAnotherThreadWhileItSavesAndAudioPlays)
{
    kxtest::TemporaryHome home;
    SnapshotsManager::deleteInstance();

    auto processor = kxtest::makePreparedProcessor();
    kxtest::FakeAudioThread audio (*processor, 17);

    // Two states the host recalls in turn, as an A/B compare does, saving in between;
    // each names snapshots of its own.
    juce::MemoryBlock states[2];
    const juce::StringArray names[2] { { "A", "B" }, { "C" } };

    {
        juce::XmlElement file ("SNAPSHOTS");

        for (auto* name : { "A", "B", "C" })
            file.createNewChildElement ("SNAPSHOT")->setAttribute ("name", name);

        ASSERT_TRUE (file.writeTo (SnapshotsManager::getSnapshotsFile()));
    }

    for (int i = 0; i < 2; ++i)
    {
        auto settings = PluginSettings::defaults();
        settings.analyserRange = i == 0 ? 72.0 : 104.0;
        settings.analyserFFTOrder = i == 0 ? 11 : 14;
        settings.channelLayout = i == 0 ? ChannelLayout::midSide : ChannelLayout::left;
        processor->setSettings (settings);

        juce::MemoryBlock withoutNames;
        processor->getStateInformation (withoutNames);
        auto xml = juce::AudioProcessor::getXmlFromBinary (withoutNames.getData(), (int) withoutNames.getSize());
        ASSERT_NE (xml, nullptr);

        for (int n = 0; n < names[i].size(); ++n)
            xml->setAttribute ("snapshot" + juce::String (n), names[i][n]);

        juce::AudioProcessor::copyXmlToBinary (*xml, states[i]);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> numRestores { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! stop.load() || numRestores.load() < 20; ++i)
        {
            processor->setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            ++numRestores;
            std::this_thread::yield();
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    std::unique_ptr<PluginEditor> editor;

    for (int round = 0; round < 20 || juce::Time::getMillisecondCounter() < end; ++round)
    {
        if (round % 5 == 0)
            editor = kxtest::openEditor (*processor);
        else if (round % 5 == 3)
            editor.reset();

        kxtest::dispatchMessagesUntil ([] { return false; }, 5);
    }

    stop = true;
    host.join();

    if (editor == nullptr)
        editor = kxtest::openEditor (*processor);

    // The last restore shows once the message loop has handed it over.
    const auto last = (numRestores.load() - 1) % 2;
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (editor->getAnalyser (0).getFFTOrder(), last == 0 ? 11 : 14);
    EXPECT_EQ (editor->getSettingsComponent().getRangeSlider().getValueText(), last == 0 ? "72" : "104");
    EXPECT_EQ (editor->getMetersComponent().getLabel (1).getText(), last == 0 ? "S" : "L");
    EXPECT_GT (audio.getNumBlocks(), 0);

    // The last state's snapshots show, and are saved whether the editor is open or not
    // (a restore adds to those shown, and takes none away).
    const auto savedNames = [&] { return kxtest::snapshotNamesIn (*processor); };

    for (auto& name : names[last])
    {
        EXPECT_TRUE (kxtest::loadedNames().contains (name)) << name;
        EXPECT_TRUE (savedNames().contains (name)) << name;
    }

    const auto shown = kxtest::loadedNames();
    editor.reset();
    EXPECT_EQ (savedNames(), shown);
}
