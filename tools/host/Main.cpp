// kxhost: loads a VST3 plug-in from disk the way a DAW does and shows what a host sees.
//
//   kxhost info <path.vst3>
//   kxhost passthrough <path.vst3>
//   kxhost editor <path.vst3> [--audio file.wav] [--screenshot out.png] [--seconds N] [--size WxH] [--tab meters|settings]
//   kxhost empty [--audio file.wav] [--seconds N] [--size WxH]
//
// "empty" runs the editor's window and audio thread with nothing loaded: the host's own
// cost, which a measurement of a plug-in's editor subtracts.

#include <host/BlockFeeder.h>
#include <host/EditorWindow.h>
#include <host/EmptyProcessor.h>
#include <host/Passthrough.h>
#include <host/PluginLoading.h>
#include <host/PluginReport.h>
#include <host/SignalSources.h>
#include <host/X11Support.h>

#include <iostream>

namespace
{

constexpr int editorBlockSize = 512;

/** The options after the bundle: "--name value" or "--name=value". */
struct Options
{
    juce::StringPairArray values;
    juce::String error;

    Options (const juce::StringArray& args, const juce::StringArray& known)
    {
        for (int i = 0; i < args.size() && error.isEmpty(); ++i)
        {
            const auto& arg = args[i];
            const auto name = arg.upToFirstOccurrenceOf ("=", false, false);

            if (! known.contains (name))
                error = "unknown option " + arg;
            else if (arg.contains ("="))
                values.set (name, arg.fromFirstOccurrenceOf ("=", false, false));
            else if (i + 1 < args.size())
                values.set (name, args[++i]);
            else
                error = "a value must follow " + name;
        }
    }

    bool has (const juce::String& name) const              { return values.containsKey (name); }
    juce::String get (const juce::String& name) const      { return values[name]; }
    juce::File getFile (const juce::String& name) const
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (get (name));
    }
};

void printLine (const juce::String& text)
{
    std::cout << text << std::endl;
}

int fail (const juce::String& message)
{
    std::cerr << "kxhost: " << message << std::endl;
    return 1;
}

int usage()
{
    std::cerr << "usage: kxhost info <path.vst3>\n"
                 "       kxhost passthrough <path.vst3>\n"
                 "       kxhost editor <path.vst3> [--audio file.wav] [--screenshot out.png] [--seconds N] [--size WxH] [--tab meters|settings]\n"
                 "       kxhost empty [--audio file.wav] [--seconds N] [--size WxH]\n";
    return 2;
}

//==============================================================================
int runInfo (const juce::File& bundle)
{
    juce::String error;
    auto plugin = kxhost::loadVST3 (bundle, 48000.0, editorBlockSize, error);

    if (plugin == nullptr)
        return fail (error);

    auto classes = kxhost::readFactoryClasses (bundle, error);

    if (classes.empty())
        printLine ("(factory classes unreadable: " + error + ")");

    printLine ("Bundle:           " + bundle.getFullPathName());
    std::cout << kxhost::describePlugin (*plugin, classes);
    return 0;
}

//==============================================================================
int runPassthrough (const juce::File& bundle)
{
    static constexpr int blockSizes[] = { 1, 17, 64, 512, 4096 };

    juce::String error;
    auto plugin = kxhost::loadVST3 (bundle, 48000.0, 4096, error);

    if (plugin == nullptr)
        return fail (error);

    plugin->prepareToPlay (48000.0, 4096);

    juce::Random random (20191000);
    juce::String firstDifference;

    for (auto size : blockSizes)
    {
        juce::String difference;

        // Small blocks: many of them, to meet every kind of awkward sample.
        for (int i = 0; i < juce::jmax (50, 4096 / size) && difference.isEmpty(); ++i)
            difference = kxhost::processAndCompare (*plugin, size, random);

        printLine ("blocks of " + juce::String (size).paddedLeft (' ', 4) + ": "
                   + (difference.isEmpty() ? "identical" : "CHANGED"));

        if (firstDifference.isEmpty())
            firstDifference = difference;
    }

    plugin->releaseResources();

    if (firstDifference.isNotEmpty())
        return fail ("not bit-exact: " + firstDifference);

    printLine ("bit-exact");
    return 0;
}

//==============================================================================
/** Reads "WxH" (e.g. 1600x900); false when the text is not two positive whole numbers. */
bool parseSize (const juce::String& text, int& width, int& height)
{
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789") && s.length() < 9; };
    const auto w = text.upToFirstOccurrenceOf ("x", false, false);
    const auto h = text.fromFirstOccurrenceOf ("x", false, false);

    if (! isNumber (w) || ! isNumber (h))
        return false;

    width = w.getIntValue();
    height = h.getIntValue();
    return width > 0 && height > 0;
}

/** Where a user clicks to pick a page of KX Analyser's editor: the middle of the tab's
    title, in the column of page tabs along the editor's right edge (135 px wide, its
    tab bar 25 px high, "Meters" then "Settings").
*/
juce::Point<int> getTabTitleCentre (int editorWidth, int tabIndex)
{
    constexpr int columnWidth = 135, tabBarHeight = 25, numTabs = 2;
    return { editorWidth - columnWidth + (2 * tabIndex + 1) * columnWidth / (2 * numTabs), tabBarHeight / 2 };
}

/** Opens the editor of the plug-in in bundle, or of an EmptyProcessor when bundle is
    File(), and feeds it audio in real time.
*/
int runEditor (const juce::File& bundle, const Options& options)
{
    if (options.error.isNotEmpty())
        return fail (options.error);

    int width = 0, height = 0;

    if (options.has ("--size") && ! parseSize (options.get ("--size"), width, height))
        return fail ("--size takes WxH, e.g. 1600x900");

    const juce::StringArray tabNames { "meters", "settings" };
    const auto tabIndex = options.has ("--tab") ? tabNames.indexOf (options.get ("--tab"), true) : -1;

    if (options.has ("--tab") && tabIndex < 0)
        return fail ("--tab takes meters or settings");

    if (! kxhost::isDisplayAvailable())
        return fail ("no X display to show the editor on (set DISPLAY, or run under xvfb-run)");

    const auto screenshot = options.has ("--screenshot") ? options.getFile ("--screenshot") : juce::File();
    auto seconds = options.get ("--seconds").getDoubleValue();   // 0: until the window is closed

    if (screenshot != juce::File() && seconds <= 0.0)
        seconds = 3.0;   // long enough for the displays to fill

    juce::String error;

    std::unique_ptr<kxhost::SignalSource> source;

    if (options.has ("--audio"))
        source = kxhost::AudioFileSignal::open (options.getFile ("--audio"), error);
    else
        source = std::make_unique<kxhost::TestSignal>();

    if (source == nullptr)
        return fail (error);

    std::unique_ptr<juce::AudioProcessor> plugin;

    if (bundle == juce::File())
        plugin = std::make_unique<kxhost::EmptyProcessor>();
    else
        plugin = kxhost::loadVST3 (bundle, source->getSampleRate(), editorBlockSize, error);

    if (plugin == nullptr)
        return fail (error);

    plugin->prepareToPlay (source->getSampleRate(), editorBlockSize);

    kxhost::BlockFeeder feeder (*plugin, *source, editorBlockSize);
    feeder.start();

    auto window = std::make_unique<kxhost::EditorWindow> (*plugin, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });

    if (! window->hasEditor())
        return fail ("the plug-in gave no editor");

    if (width > 0)
    {
        window->setEditorSize (width, height);
        printLine ("editor at " + juce::String (window->getEditor()->getWidth()) + " x "
                   + juce::String (window->getEditor()->getHeight()));
    }

    window->toFront (true);

    int result = 0;

    if (tabIndex >= 0)
    {
        // The editor's window must be on screen before it can take a click.
        constexpr int mapTimeMs = 500;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (mapTimeMs);

        if (seconds > 0.0)
            seconds = juce::jmax (0.001, seconds - mapTimeMs / 1000.0);

        auto& editor = *window->getEditor();

        if (! kxhost::clickOnScreen (editor, getTabTitleCentre (editor.getWidth(), tabIndex)))
            result = fail ("could not click the tab");
    }

    if (seconds > 0.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::roundToInt (seconds * 1000.0));
    else
        juce::MessageManager::getInstance()->runDispatchLoop();

    if (screenshot != juce::File())
    {
        const auto image = kxhost::captureOnScreen (*window->getEditor());
        screenshot.deleteFile();
        juce::FileOutputStream out (screenshot);
        juce::PNGImageFormat png;

        const auto written = image.isValid() && out.openedOk() && png.writeImageToStream (image, out);
        out.flush();

        if (written && out.getStatus().wasOk())
            printLine ("wrote " + screenshot.getFullPathName() + " (" + juce::String (image.getWidth())
                       + " x " + juce::String (image.getHeight()) + ")");
        else
            result = fail ("could not write " + screenshot.getFullPathName());
    }

    // A DAW closes the editor while audio keeps running, then stops the audio.
    window = nullptr;
    feeder.stop();
    plugin->releaseResources();

    printLine (juce::String (feeder.getNumBlocks()) + " blocks processed, "
               + juce::String (feeder.getNumChangedBlocks()) + " changed");

    if (feeder.getNumChangedBlocks() > 0)
        result = fail ("the plug-in changed the audio");

    return result;
}

} // namespace

//==============================================================================
int main (int argc, char* argv[])
{
    if (argc < 2)
        return usage();

    const juce::String command (argv[1]);
    const auto takesBundle = command != "empty";

    if (takesBundle && argc < 3)
        return usage();

    const auto bundle = takesBundle ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[2])))
                                    : juce::File();

    juce::StringArray rest;

    for (int i = takesBundle ? 3 : 2; i < argc; ++i)
        rest.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Plug-ins need JUCE's message machinery, as in any host.
    kxhost::initialiseXlibForHosting();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (command == "info" && rest.isEmpty())         return runInfo (bundle);
    if (command == "passthrough" && rest.isEmpty())  return runPassthrough (bundle);
    if (command == "editor")                         return runEditor (bundle, Options (rest, { "--audio", "--screenshot", "--seconds", "--size", "--tab" }));
    if (command == "empty")                          return runEditor ({}, Options (rest, { "--audio", "--seconds", "--size" }));

    return usage();
}
