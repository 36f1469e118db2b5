/*
 * Implements the base processor's fixed host answers and its state saving. The parameter tree from
 * the AudioProcessorValueTreeState and the lock-guarded extra ValueTree are merged into one XML
 * document, with the extra state as a child of the parameter root, and written with
 * copyXmlToBinary. Restoring parses the host's block through SafeXml and checks the root tag
 * against the parameter state's type. It then hands the whole root to the parameters and looks up
 * the extra state's child by its current type. The extra-state accessors all take extraStateLock
 * and pass only deep copies in or out.
 */
#include "PluginProcessor.h"
#include <kx/core/ProductInfo.h>
#include <kx/core/SafeXml.h>

namespace kx
{

// The parameter state gets no undo manager (nullptr), so parameter changes keep no undo history.
PluginProcessor::PluginProcessor (const BusesProperties& buses,
                                  juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout,
                                  const juce::Identifier& parameterStateTypeToUse,
                                  const juce::Identifier& extraStateType)
    : juce::AudioProcessor (buses),
      parameters (*this, nullptr, parameterStateTypeToUse, std::move (parameterLayout)),
      parameterStateType (parameterStateTypeToUse),
      extraState (extraStateType),
      autoUpdateManager (std::make_unique<AutoUpdateManager>())
{
}

// Members are destroyed in reverse order of declaration, so autoUpdateManager, declared last, is
// deleted before extraState and parameters.
PluginProcessor::~PluginProcessor() = default;

//==============================================================================
const juce::String PluginProcessor::getName() const               { return product::name; }
double PluginProcessor::getTailLengthSeconds() const              { return 0.0; }
bool PluginProcessor::acceptsMidi() const                         { return false; }
bool PluginProcessor::producesMidi() const                        { return false; }
bool PluginProcessor::hasEditor() const                           { return true; }

// Hosts see a single program with index 0; setCurrentProgram and changeProgramName ignore their
// arguments.
int PluginProcessor::getNumPrograms()                             { return 1; }
int PluginProcessor::getCurrentProgram()                          { return 0; }
void PluginProcessor::setCurrentProgram (int)                     {}
const juce::String PluginProcessor::getProgramName (int)          { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::ValueTree PluginProcessor::getExtraState() const
{
    const juce::ScopedLock sl (extraStateLock);
    return extraState.createCopy();
}

void PluginProcessor::setExtraState (const juce::ValueTree& newState)
{
    // The deep copy is made before locking, so the locked section is only a swap; sl is destroyed
    // before copy, so the old tree is released after the lock is.
    auto copy = newState.createCopy();

    const juce::ScopedLock sl (extraStateLock);
    std::swap (extraState, copy);
}

juce::Identifier PluginProcessor::getExtraStateType() const
{
    const juce::ScopedLock sl (extraStateLock);
    return extraState.getType();
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // If the parameter tree cannot become XML, destData is left untouched.
    const auto root = parameters.copyState().createXml();

    if (root == nullptr)
        return;

    // An invalid tree has no type: its element would have an empty tag.
    if (const auto extra = getExtraState(); extra.isValid())
    {
        const auto tag = extra.getType().toString();
        juce::XmlElement* existing = nullptr;

        // Replaces the first child whose tag matches exactly rather than adding a second child of
        // the same tag.
        for (auto* child : root->getChildIterator())
        {
            if (child->getTagName() == tag)
            {
                existing = child;
                break;
            }
        }

        if (existing != nullptr)
            root->replaceChildElement (existing, extra.createXml().release());
        else
            root->addChildElement (extra.createXml().release());
    }

    // The binary block written here is the format SafeXml::parseBinaryBlock reads back in
    // setStateInformation.
    copyXmlToBinary (*root, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A null or empty block leaves both states as they are.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The host's block is outside data: read it through the guard, never past its end.
    const auto root = SafeXml::parseBinaryBlock (data, sizeInBytes);

    // Case is ignored, so a saved root "PARAMS" is accepted for type "Params"; any other root
    // changes neither state.
    if (root == nullptr
        || ! root->getTagName().equalsIgnoreCase (parameterStateType.toString()))
        return;

    // The whole root goes to the parameters, extra child included.
    parameters.replaceState (juce::ValueTree::fromXml (*root));

    // The type is read under the lock at this point, so the lookup uses whatever type the extra
    // state currently has; an invalid extra state has an empty type, and nothing is restored for
    // it.
    const auto extraType = getExtraStateType().toString();

    if (extraType.isEmpty())
        return;

    // Only the first matching child is restored; with no match the extra state keeps its current
    // value.
    for (auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (extraType))
        {
            setExtraState (juce::ValueTree::fromXml (*child));
            return;
        }
    }
}

} // namespace kx
