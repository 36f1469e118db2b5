#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "AutoUpdateManager.h"

#include <memory>

namespace kx
{

//==============================================================================
/**
    A base for the maker's audio processors: the parameters live in an
    AudioProcessorValueTreeState, further state in one more ValueTree (the extra state),
    and both are saved together as one XML document in JUCE's binary XML block. The
    processor also owns the library's version checker, which it never starts: the
    product calls autoUpdateManager->startThread() when it wants checks.

    The saved document is the parameter state's XML (its root tag is the state's type);
    the extra state, when valid, is the root's first child whose tag is the extra
    state's type.

    Derived classes supply the audio work and the editor. Destroy the processor on the
    message thread, as the version checker requires.
*/
class PluginProcessor  : public juce::AudioProcessor
{
public:
    //==============================================================================
    /** Creates the parameter state with the given layout and type (the saved document's
        root tag) and an empty extra state of extraStateType. Both types must be valid,
        non-empty XML names. Starts nothing.
    */
    PluginProcessor (const BusesProperties& buses,
                     juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout,
                     const juce::Identifier& parameterStateType,
                     const juce::Identifier& extraStateType);

    /** Stops and deletes the version checker first, then the states. */
    ~PluginProcessor() override;

    //==============================================================================
    /** "KX Analyser". */
    const juce::String getName() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    /** Writes the parameter state with the extra state as its child (see the class
        comment). An invalid parameter state writes nothing; an invalid extra state is
        left out. Any thread.
    */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores a document written by getStateInformation. Its root tag must equal the
        parameter state's type ignoring case; then the parameters take the whole root,
        and the extra state takes the first child whose tag equals its type ignoring
        case, if there is one. The block is read through kx::SafeXml: data that it
        refuses (nesting deeper than it allows, text that is not valid UTF-8) or that
        does not parse, or another root, changes nothing. Any thread.
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** A deep copy of the extra state. Any thread. */
    juce::ValueTree getExtraState() const;

    /** Replaces the extra state with a deep copy of newState. Any thread. */
    void setExtraState (const juce::ValueTree& newState);

    //==============================================================================
    /** The parameters and their state. */
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::Identifier getExtraStateType() const;

    // Compared with a saved document's root; the state's own type may take the document's
    // letter case when it is restored.
    const juce::Identifier parameterStateType;

    // Host threads save and restore while the product's own code reads and writes: every
    // access holds the lock, and only deep copies go in or out.
    mutable juce::CriticalSection extraStateLock;
    juce::ValueTree extraState;

public:
    /** The version checker, created with the default endpoint and not started. */
    const std::unique_ptr<AutoUpdateManager> autoUpdateManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace kx
