#include <benchmark/benchmark.h>
#include "processor/PluginProcessor.h"
#include <kx/core/InterProcessFileLock.h>
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"
#include <kx/core/ProductInfo.h>

#include <support/TemporaryHome.h>

#include <atomic>
#include <thread>

/*  Restoring a saved state that names 10,000 snapshots, against snapshot files of 20,
    100,000 (17 MB) and 300,000 snapshots (51 MB), each of three points: the first
    restore loads 20 snapshots, the others 10,000, for an editor open meanwhile. The
    store is emptied between iterations, so every restore reads the file.

    Then the longest wait of a caller that reads the store's list every millisecond
    while a host thread restores 10,000 names from the largest file, the snapshot
    file's inter-process lock is held elsewhere for 3 seconds, and a third thread
    waits for that lock to change the file; next to it, the longest wait of a plain
    allocation of the same size in the same loop.
*/
namespace
{
constexpr int numNames = 10000;

juce::File snapshotsFileIn (const juce::File& home)
{
    return home.getChildFile (".veltmor").getChildFile ("." + juce::String (kx::product::name).toLowerCase()).getChildFile ("snapshots.xml");
}

void writeSnapshots (const juce::File& home, int count)
{
    namespace xml = SnapshotsXml;

    // The text the store writes, without building a document of this size first.
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" << xml::rootTag << ">\r\n";

    for (int i = 0; i < count; ++i)
    {
        out << "  <" << xml::snapshotTag << " " << xml::nameAttribute << "=\"Snapshot " << i << "\" "
            << xml::colourAttribute << "=\"ff33cccc\">\r\n";

        for (int x = 0; x < 3; ++x)
            out << "    <" << xml::pointTag << " " << xml::xAttribute << "=\"" << x * 500 << "\" "
                << xml::yAttribute << "=\"" << (i % 1000) << "\"/>\r\n";

        out << "  </" << xml::snapshotTag << ">\r\n";
    }

    out << "</" << xml::rootTag << ">\r\n";

    const auto file = snapshotsFileIn (home);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}

/** An editor open in the process, as restores see it: they load the snapshots they name
    at once, for it to show (with none open, they only keep the names). */
struct EditorShowingTheStore
{
    EditorShowingTheStore()     { processor.getProjectSnapshots().editorOpened(); }
    ~EditorShowingTheStore()    { processor.getProjectSnapshots().editorClosed(); }

    PluginProcessor processor;
};

juce::MemoryBlock stateNaming (int count)
{
    juce::XmlElement xml (juce::String (kx::product::name).toUpperCase().replaceCharacter (' ', '_'));

    for (int i = 0; i < count; ++i)
        xml.setAttribute ("snapshot" + juce::String (i), "Snapshot " + juce::String (i));

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

static void BM_RestoreTenThousandNames (benchmark::State& state)
{
    kxtest::TemporaryHome home;
    const auto numStored = (int) state.range (0);
    writeSnapshots (home.getFolder(), numStored);

    EditorShowingTheStore editor;
    PluginProcessor processor;
    const auto block = stateNaming (numNames);
    size_t loaded = 0;

    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());

        state.PauseTiming();
        loaded = SnapshotsManager::getInstance()->getSnapshots().size();
        SnapshotsManager::deleteInstance();
        state.ResumeTiming();
    }

    state.counters["fileMB"] = (double) snapshotsFileIn (home.getFolder()).getSize() / (1024.0 * 1024.0);
    state.counters["loaded"] = (double) loaded;
}
BENCHMARK (BM_RestoreTenThousandNames)->Arg (20)->Arg (100000)->Arg (300000)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_LongestListWaitDuringRestoreWithTheLockHeld (benchmark::State& state)
{
    kxtest::TemporaryHome home;
    writeSnapshots (home.getFolder(), 300000);
    const auto block = stateNaming (numNames);
    auto* store = SnapshotsManager::getInstance();
    EditorShowingTheStore editor;

    for (auto _ : state)
    {
        SnapshotsManager::deleteInstance();
        store->createSnapshot (juce::Colours::red);   // something to list from the start

        kx::InterProcessFileLock otherProcess (snapshotsFileIn (home.getFolder()).getSiblingFile ("snapshots.lock"));
        otherProcess.enter (kx::InterProcessFileLock::Mode::exclusive, 0);

        std::atomic<int> running { 2 };

        std::thread host ([&]
        {
            PluginProcessor processor;
            processor.setStateInformation (block.getData(), (int) block.getSize());
            --running;
        });

        std::thread changer ([&]
        {
            store->createSnapshot (juce::Colours::green);   // waits for the lock
            --running;
        });

        const auto start = juce::Time::getMillisecondCounterHiRes();
        double longestWaitMs = 0.0, longestPlainMs = 0.0;
        bool released = false;

        while (running > 0 || ! released)
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            benchmark::DoNotOptimize (store->getSnapshots());
            const auto waitMs = juce::Time::getMillisecondCounterHiRes() - before;

            longestWaitMs = juce::jmax (longestWaitMs, waitMs);

            if (! released && before - start > 3000.0)
            {
                otherProcess.exit();
                released = true;
            }

            // The same allocation without the store, for scale: on a busy machine the
            // scheduler and page faults alone cause waits of this size.
            const auto beforeCopy = juce::Time::getMillisecondCounterHiRes();
            std::vector<void*> plainCopy (10002, nullptr);
            benchmark::DoNotOptimize (plainCopy.data());
            longestPlainMs = juce::jmax (longestPlainMs, juce::Time::getMillisecondCounterHiRes() - beforeCopy);

            juce::Thread::sleep (1);
        }

        host.join();
        changer.join();

        state.counters["longestListWaitMs"] = longestWaitMs;
        state.counters["longestPlainAllocationMs"] = longestPlainMs;
        state.counters["totalMs"] = juce::Time::getMillisecondCounterHiRes() - start;
        state.counters["loaded"] = (double) store->getSnapshots().size();
    }
}
BENCHMARK (BM_LongestListWaitDuringRestoreWithTheLockHeld)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
