/*
 * Shared helpers and the base fixture for the hosted-plug-in tests. HostedPlugin loads the built
 * VST3 bundle once per suite into a static instance. Each test checks that the load succeeded, and
 * the suite's teardown releases the instance after pumping pending messages. runOnAudioThread runs
 * work on a separate thread while this thread keeps dispatching messages. The state helpers parse
 * the host's XML state to read or replace the base64 component chunk.
 */
#include "HostedPlugin.h"

#include <atomic>
#include <thread>

namespace kxhost::test
{

juce::File getBuiltBundle()
{
    return juce::File (KX_VST3_BUNDLE);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void runOnAudioThread (std::function<void()> work)
{
    // The flag is atomic because the worker thread writes it while this thread polls it.
    std::atomic<bool> done { false };

    std::thread audioThread ([&]
    {
        work();
        done = true;
    });

    // Pumping in 5 ms slices keeps message-thread callbacks running while the work runs, so work
    // that waits on them cannot stall.
    while (! done)
        pumpMessages (5);

    audioThread.join();
}

juce::MemoryBlock getComponentChunk (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;

    // The result is an empty block if the state is not XML or has no IComponent element.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());

    return chunk;
}

juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock result;

    // The result is empty if the host state does not parse. If it parses but has no IComponent
    // element, the state is re-serialised unchanged.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (chunk.toBase64Encoding());
        }

        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }

    return result;
}

juce::MemoryBlock saveHostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

std::unique_ptr<juce::XmlElement> readSettings (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

std::unique_ptr<juce::XmlElement> getSavedSettings (juce::AudioPluginInstance& instance)
{
    return readSettings (getComponentChunk (saveHostState (instance)));
}

//==============================================================================
void HostedPlugin::SetUpTestSuite()
{
    juce::String error;
    // The instance is loaded for 48 kHz and blocks of up to 4096 samples, and a failure reports
    // the loader's error text.
    plugin = loadVST3 (getBuiltBundle(), 48000.0, 4096, error);
    ASSERT_NE (plugin, nullptr) << error;
}

void HostedPlugin::SetUp()
{
    // This stops each test at once when the suite's load failed, so no test dereferences a null
    // plugin.
    ASSERT_NE (plugin, nullptr) << "the plug-in did not load";
}

void HostedPlugin::TearDownTestSuite()
{
    // releaseResources is only called to match an earlier prepare.
    if (plugin != nullptr && prepared)
        plugin->releaseResources();

    // The plug-in's JUCE shares this program's message queue: what it posted must be
    // delivered while its code is still loaded, before the last instance unloads it.
    pumpMessages (20);

    // Clearing both statics destroys the instance and leaves the next suite to load and prepare
    // its own.
    prepared = false;
    plugin = nullptr;
}

void HostedPlugin::prepare (int maximumBlockSize)
{
    ASSERT_NE (plugin, nullptr);
    // The sample rate matches the one used at load.
    plugin->prepareToPlay (48000.0, maximumBlockSize);
    prepared = true;
}

} // namespace kxhost::test
