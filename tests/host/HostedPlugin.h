#pragma once

#include <gtest/gtest.h>
#include <host/EditorWindow.h>
#include <host/PluginLoading.h>

#include <functional>

namespace kxhost::test
{

/** The bundle that the build produced. */
juce::File getBuiltBundle();

/** Runs the message loop for a while, so windows appear, repaint and the plug-in's
    timers and run-loop callbacks fire. */
void pumpMessages (int milliseconds);

/** Runs work on a thread of its own, as a host's audio thread would, while the message
    loop keeps running here; returns when the work is done. */
void runOnAudioThread (std::function<void()> work);

/** JUCE's VST3 host wraps the plug-in's chunks in XML: the component's state under
    <IComponent> and the controller's under <IEditController>, each in base64. These
    read and replace the component's chunk (the plug-in's own state) in a host state.
*/
juce::MemoryBlock getComponentChunk (const juce::MemoryBlock& hostState);
juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk);

/** The state that the host saves for the instance now. */
juce::MemoryBlock saveHostState (juce::AudioPluginInstance& instance);

/** The plug-in's own settings element, read from the front of its component chunk. */
std::unique_ptr<juce::XmlElement> readSettings (const juce::MemoryBlock& chunk);

/** The settings element in the state that the host saves for the instance now. */
std::unique_ptr<juce::XmlElement> getSavedSettings (juce::AudioPluginInstance& instance);

//==============================================================================
/**
    Loads KX_Analyser.vst3 from disk once per test suite through JUCE's VST3 hosting,
    as a DAW does. Suites that need it prepared call prepare() in their own
    SetUpTestSuite; probing bus layouts needs it unprepared.
*/
class HostedPlugin  : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    static void prepare (int maximumBlockSize = 4096);

    static inline std::unique_ptr<juce::AudioPluginInstance> plugin;
    static inline bool prepared = false;
};

/** HostedPlugin prepared once per suite for blocks of up to maximumBlockSize samples,
    as a DAW prepares a plug-in before it plays. */
template <int maximumBlockSize>
class PreparedHostedPlugin  : public HostedPlugin
{
public:
    static void SetUpTestSuite()
    {
        HostedPlugin::SetUpTestSuite();

        if (plugin != nullptr)
            prepare (maximumBlockSize);
    }
};

/** A hosted-plug-in fixture that can open the plug-in's editor in a window, as a DAW does
    beside its audio thread; the window closes after each test. Message thread only. */
template <typename Fixture>
class WithEditorWindow  : public Fixture
{
protected:
    /** Opens the editor and lets it appear and paint (about 300 ms). */
    void openEditorWindow()
    {
        window = std::make_unique<EditorWindow> (*Fixture::plugin, nullptr);
        ASSERT_TRUE (window->hasEditor());
        pumpMessages (300);
    }

    void TearDown() override
    {
        // JUCE's embedding window posts calls to itself from its X event handler; they
        // must arrive before it goes, or they reach a deleted window.
        pumpMessages (20);
        window = nullptr;
        pumpMessages (20);
        Fixture::TearDown();
    }

    std::unique_ptr<EditorWindow> window;
};

} // namespace kxhost::test
