#include <gtest/gtest.h>
#include <qv/GlobalMessageId.h>
#include <support/MessageLoop.h>
#include <support/TemporaryHome.h>

#include "PluginEditorTestSupport.h"

#include <atomic>
#include <thread>

namespace
{

/** Plays noise into the processor as a host's audio thread does: every block under the
    callback lock, as JUCE's wrappers call processBlock. Block sizes vary, including empty
    blocks and blocks without channels.
*/
class AudioThread
{
public:
    explicit AudioThread (PluginProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    int getNumBlocks() const noexcept   { return numBlocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        juce::Random random (11);
        const int sizes[] = { 512, 1, 64, 4096, 0, 333, 128 };
        size_t next = 0;

        while (! stop)
        {
            const auto size = sizes[next % std::size (sizes)];
            const auto numChannels = (next % 13 == 12) ? 0 : 2;
            ++next;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, size);

            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            ++numBlocks;
        }
    }

    PluginProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::thread thread;
};

} // namespace

//==============================================================================
TEST (PluginEditorStress, EditorsOpenAndCloseWhileBlocksPlayAndRecordingsToggle)
{
    kxtest::TemporaryHome home;
    SnapshotsManager::deleteInstance();

    auto processor = kxtest::makePreparedProcessor();
    AudioThread audio (*processor);
    auto numStops = 0;

    for (int round = 0; round < 200; ++round)
    {
        auto editor = kxtest::openEditor (*processor);
        auto& recorder = editor->getSnapshotsComponent();

        // Start a recording through the bus, as the Record button does.
        qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
        kxtest::dispatchPendingMessages();
        EXPECT_TRUE (recorder.isRecording());

        const auto seen = audio.getNumBlocks();
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;

        while (audio.getNumBlocks() < seen + 3 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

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

    EXPECT_GE (audio.getNumBlocks(), 200 * 3);
    EXPECT_FALSE (processor->editorOpen.load());
    EXPECT_EQ (processor->snapshotsRecorder, nullptr);

    auto file = juce::XmlDocument::parse (SnapshotsManager::getSnapshotsFile());
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getNumChildElements(), numStops);
}
