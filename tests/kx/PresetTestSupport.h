#pragma once

#include <gtest/gtest.h>

#include <kx/application/PresetBar.h>
#include <support/ComponentProbes.h>
#include <support/RateOnlyProcessor.h>
#include <support/TemporaryHome.h>

namespace kxtest
{

/** The strings joined by '|', for comparisons that print readably when they fail. */
inline std::string joined (const juce::StringArray& strings)
{
    return strings.joinIntoString ("|").toStdString();
}

/**
    A parameter state of two parameters ("gain", 0 to 1, and "mode", a choice of four) on
    a bare processor, a preset folder inside a temporary home that does not exist yet, and
    helpers to set and read the parameters and to click the preset list.
*/
class PresetTest : public ::testing::Test
{
protected:
    static constexpr const char* stateType = "PRESETSTATE";
    static constexpr int rowHeight = 20;

    PresetTest()
        : state (processor, nullptr, stateType,
                 { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f),
                   std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                 juce::StringArray { "A", "B", "C", "D" }, 0) })
    {
    }

    void setParameters (float gain, int mode)
    {
        setNormalised ("gain", gain);
        setNormalised ("mode", (float) mode / 3.0f);
    }

    float getGain() const       { return state.getRawParameterValue ("gain")->load(); }
    int getMode() const         { return juce::roundToInt (state.getRawParameterValue ("mode")->load()); }

    /** Everything below the sandbox, folders included, as paths relative to it. */
    juce::StringArray listSandbox() const
    {
        juce::StringArray paths;

        for (const auto& file : sandbox.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            paths.add (file.getRelativePathFrom (sandbox));

        paths.sort (false);
        return paths;
    }

    static void clickRow (kx::PresetBar& bar, int y)
    {
        auto& list = bar.getPresetList();
        list.mouseDown (kxtest::mouseAt (list, 10, y));
    }

    static bool editingButtonsEnabled (kx::PresetBar& bar)
    {
        const auto load = bar.getLoadButton().isEnabled();
        EXPECT_EQ (bar.getSaveButton().isEnabled(), load);
        EXPECT_EQ (bar.getDeleteButton().isEnabled(), load);
        return load;
    }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    kxtest::TemporaryHome home;
    const juce::File sandbox { home.getFolder().getChildFile ("sandbox") };
    const juce::File folder { sandbox.getChildFile ("user").getChildFile ("presets") };
    kxtest::RateOnlyProcessor processor { 48000.0 };
    juce::AudioProcessorValueTreeState state;

private:
    void setNormalised (const char* id, float value)
    {
        auto* parameter = state.getParameter (id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
};

} // namespace kxtest
