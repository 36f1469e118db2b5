/*  KXGallery: draws the component library's pieces (tab bar, the look and feel's combo
    boxes, buttons and labels in both embedded fonts, and a spectrum analyser fed with a
    test signal) into a single PNG.

    Usage: KXGallery out.png
*/

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <kx/analysis/SpectrumAnalyser.h>
#include <kx/lookandfeel/Styles.h>
#include <kx/widgets/TabbedComponent.h>

#include <common/PinkNoiseFilter.h>
#include <support/MouseEvents.h>
#include <support/RateOnlyProcessor.h>

#include <cmath>
#include <iostream>

namespace
{

// The processor, the analyser and the test signal all use this rate. 480 samples is 10 ms at 48
// kHz, which matches the 10 ms sleep per block in main, so the feed runs at about real time.
constexpr double sampleRate = 48000.0;
constexpr int galleryBlockSize = 480;

//==============================================================================
/** Pink noise (Paul Kellet's filter over white noise) plus sines at 200 Hz and 3 kHz. */
class TestSignal
{
public:
    void fill (juce::AudioBuffer<float>& block)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // nextFloat lies in [0, 1), so the white noise spans [-1, 1). The factor 0.05 offsets
            // the filter's gain of about 9.
            const auto pink = 0.05f * filter.process (random.nextFloat() * 2.0f - 1.0f);

            // Time comes from a running sample count, so the sines continue without a phase jump
            // across blocks. For example, sample 480 is t = 0.01 s.
            const auto t = (double) sampleIndex++ / sampleRate;
            const auto sines = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 200.0 * t)
                             + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t);
            const auto value = pink + (float) sines;

            // Every channel gets the same value, so the analyser sees identical channels.
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                block.setSample (channel, i, value);
        }
    }

private:
    // A fixed seed gives the same noise sequence on every run.
    juce::Random random { 1234 };
    kxtools::PinkNoiseFilter filter;
    juce::int64 sampleIndex = 0;
};

//==============================================================================
/** A page of JUCE controls drawn by kx::LookAndFeel. */
class ControlsPage final : public juce::Component
{
public:
    ControlsPage()
    {
        kx::LabelStyle montserrat;
        montserrat.text = "Montserrat Medium 16, kerning 0.15";
        montserrat.font = kx::getMontserratFont (16.0f);
        montserrat.justification = juce::Justification::centredLeft;
        kx::applyLabelStyle (montserratLabel, montserrat);

        kx::LabelStyle openSans;
        openSans.text = "Open Sans SemiBold 14, kerning 0.1";
        openSans.font = kx::getOpenSansFont (14.0f);
        openSans.justification = juce::Justification::centredLeft;
        kx::applyLabelStyle (openSansLabel, openSans);

        kx::LabelStyle plain;
        plain.text = "Open Sans SemiBold as built in (14, no kerning), grey";
        plain.justification = juce::Justification::centredLeft;
        plain.textColour = kx::Colours::grey;
        kx::applyLabelStyle (plainLabel, plain);

        kx::LabelStyle wrapped;
        wrapped.text = "A label too narrow for its words wraps them onto the lines its height holds";
        wrapped.font = kx::getOpenSansFont (14.0f);
        wrapped.outlineColour = kx::Colours::grey;
        wrapped.backgroundColour = juce::Colours::black.withAlpha ((juce::uint8) 0x3f);
        kx::applyLabelStyle (wrappedLabel, wrapped);

        // Item ids start at 1, so id 3 selects "4096".
        fftBox.addItemList ({ "1024", "2048", "4096", "8192", "16384", "32768", "65536" }, 1);
        fftBox.setSelectedId (3, juce::dontSendNotification);
        kx::applyComboBoxStyle (fftBox, {});

        layoutBox.addItemList ({ "Mono", "Stereo", "Left", "Right", "Mid-Side", "Mid", "Side" }, 1);
        // Id 5 selects "Mid-Side".
        layoutBox.setSelectedId (5, juce::dontSendNotification);
        kx::ComboBoxStyle layoutStyle;
        layoutStyle.font = kx::getMontserratFont (16.0f);
        layoutStyle.colour = kx::Colours::yellow;
        kx::applyComboBoxStyle (layoutBox, layoutStyle);

        styleButton (recordButton, "Record");
        styleButton (stopButton, "Stop");
        // Stop starts toggled on, so the picture shows a text button in both toggle states.
        stopButton.setToggleState (true, juce::dontSendNotification);
        styleButton (hoveredButton, "Load...");
        styleButton (pressedButton, "Pressed");

        for (auto* toggle : { &toggleOff, &toggleOn })
        {
            toggle->setColour (juce::ToggleButton::tickColourId, kx::Colours::green);
            toggle->setColour (juce::ToggleButton::tickDisabledColourId, kx::Colours::grey);
        }

        toggleOn.setToggleState (true, juce::dontSendNotification);

        for (auto* c : std::initializer_list<juce::Component*> { &montserratLabel, &openSansLabel, &plainLabel, &wrappedLabel,
                                                                 &fftBox, &layoutBox, &recordButton, &stopButton,
                                                                 &hoveredButton, &pressedButton, &toggleOff, &toggleOn })
            addAndMakeVisible (c);
    }

    /** Puts two buttons in the mouse-over and pressed states, which their outlines show.
        Buttons recheck the real mouse when shown or moved, so call this just before drawing.
    */
    void showMouseStates()
    {
        // The states are set directly on the buttons, with no mouse involved.
        hoveredButton.setState (juce::Button::buttonOver);
        pressedButton.setState (juce::Button::buttonDown);
    }

    void resized() override
    {
        // The left half holds the labels: three 26 px rows, a 10 px gap, then the wrapped label,
        // 80 px high but only 200 px wide, so that its text must wrap. The right half stacks the
        // rows that follow.
        auto area = getLocalBounds().reduced (12);

        auto left = area.removeFromLeft (area.getWidth() / 2);
        montserratLabel.setBounds (left.removeFromTop (26));
        openSansLabel.setBounds (left.removeFromTop (26));
        plainLabel.setBounds (left.removeFromTop (26));
        left.removeFromTop (10);
        wrappedLabel.setBounds (left.removeFromTop (80).withWidth (200));

        // The combo row is 30 px high: 140 px, a 12 px gap, then 160 px.
        auto row = area.removeFromTop (30);
        fftBox.setBounds (row.removeFromLeft (140));
        row.removeFromLeft (12);
        layoutBox.setBounds (row.removeFromLeft (160));

        area.removeFromTop (16);
        row = area.removeFromTop (30);

        // Four buttons of 92 px, each followed by an 8 px gap, take 400 px of the row.
        for (auto* button : { &recordButton, &stopButton, &hoveredButton, &pressedButton })
        {
            button->setBounds (row.removeFromLeft (92));
            row.removeFromLeft (8);
        }

        area.removeFromTop (16);
        row = area.removeFromTop (24);
        toggleOff.setBounds (row.removeFromLeft (24));
        row.removeFromLeft (12);
        toggleOn.setBounds (row.removeFromLeft (24));
    }

private:
    static void styleButton (juce::TextButton& button, const juce::String& text)
    {
        kx::TextButtonStyle style;
        style.text = text;
        style.font = kx::getOpenSansFont (14.0f);
        kx::applyTextButtonStyle (button, style);
    }

    juce::Label montserratLabel, openSansLabel, plainLabel, wrappedLabel;
    juce::ComboBox fftBox, layoutBox;
    juce::TextButton recordButton, stopButton, hoveredButton, pressedButton;
    juce::ToggleButton toggleOff, toggleOn;
};

//==============================================================================
class Gallery final : public juce::Component
{
public:
    explicit Gallery (juce::AudioProcessor& processor)
        : analyser (processor)
    {
        // Child components inherit the look and feel from the gallery. The destructor clears it
        // because the members, lookAndFeel among them, are destroyed before the Component base.
        setLookAndFeel (&lookAndFeel);

        tabs.unselectedTextColour = kx::Colours::grey;
        tabs.selectedTextColour = kx::Colours::offWhite;
        tabs.addTab (&metersPage, "Meters");
        tabs.addTab (&controlsPage, "Settings");
        tabs.addTab (&snapshotsPage, "Snapshots");
        // Index 1 is the "Settings" tab, so the controls page is the one shown.
        tabs.setCurrentTab (1);
        addAndMakeVisible (tabs);

        analyser.setSampleRate (sampleRate);
        // FFT order 13 means 8192-point transforms, and levels are shown from -90 dB to 0 dB.
        analyser.setFFTOrder (13);
        analyser.setLevelRange ({ -90.0f, 0.0f });
        addAndMakeVisible (analyser);

        // The tabs take the top 260 px, leaving the analyser 380 px reduced by 8 px on each side,
        // so 884 by 364.
        setSize (900, 640);
    }

    ~Gallery() override
    {
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff33302e));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        tabs.setBounds (area.removeFromTop (260));
        analyser.setBounds (area.reduced (8));
    }

    kx::SpectrumAnalyser& getAnalyser()  { return analyser; }

    /** Shows the hover shades of the tab bar and the buttons; call just before drawing. */
    void showMouseStates()
    {
        // The synthetic event goes straight to the tab bar's handler rather than through the
        // desktop.
        tabs.mouseMove (kxtest::mouseAt (tabs, 10, 10));   // "Meters" under the mouse
        controlsPage.showMouseStates();
    }

private:
    kx::LookAndFeel lookAndFeel;
    juce::Component metersPage, snapshotsPage;
    ControlsPage controlsPage;
    kx::TabbedComponent tabs;
    kx::SpectrumAnalyser analyser;
};

} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    // The exit code is 2 for wrong usage, 1 when the PNG cannot be written and 0 on success.
    if (argc != 2)
    {
        std::cerr << "Usage: KXGallery out.png" << std::endl;
        return 2;
    }

    // A relative path is resolved against the working directory; an absolute one is used as given.
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    // The initialiser is declared before the processor and the gallery, so JUCE is set up before
    // they are built and torn down after they go.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    kxtest::RateOnlyProcessor processor { sampleRate };
    Gallery gallery (processor);

    // Feed the analyser in real time for a while, so its thread renders frames and the
    // peak hold settles.
    juce::AudioBuffer<float> block (2, galleryBlockSize);
    TestSignal signal;

    // 60 blocks of 10 ms give about 0.6 s of signal.
    for (int i = 0; i < 60; ++i)
    {
        signal.fill (block);
        gallery.getAnalyser().pushBuffer (block);
        juce::Thread::sleep (10);
    }

    // The extra wait lets the analyser's thread render its latest frames before the snapshot.
    juce::Thread::sleep (300);

    // This must come just before the snapshot, since buttons recheck the real mouse when shown or
    // moved.
    gallery.showMouseStates();
    // true includes the child components, and scale 1 gives a 900 by 640 image.
    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);

    // FileOutputStream appends to an existing file, so any old file is deleted first.
    outputFile.deleteFile();
    juce::FileOutputStream stream (outputFile);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "Cannot write " << outputFile.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "Wrote " << outputFile.getFullPathName() << std::endl;
    return 0;
}
