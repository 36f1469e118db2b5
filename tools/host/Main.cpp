// kxhost: loads a VST3 plug-in from disk the way a DAW does and shows what a host sees.
//
//   kxhost info <path.vst3>
//   kxhost passthrough <path.vst3>
//   kxhost editor <path.vst3> [--audio file.wav] [--screenshot out.png] [--seconds N] [--size WxH] [--tab meters|settings]
//   kxhost empty [--audio file.wav] [--seconds N] [--size WxH]
//   (editor and empty also take [--instances N] [--opens N] [--report-stalls] [--scroll-large])
//   kxhost --help   (what each command and option does)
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
#include <host/StallProbe.h>
#include <host/X11Support.h>

#include <iostream>
#include <optional>
#include <vector>

#include <sys/resource.h>

namespace
{

// Plug-ins for info, editor and empty are loaded and prepared with this block size, and each
// BlockFeeder feeds blocks of exactly this many samples.
constexpr int editorBlockSize = 512;

/** The options after the bundle: "--name value" or "--name=value", and flags alone. */
struct Options
{
    // Option name, without any "=value", to its value; flags map to "1", and a repeated option
    // keeps the last value set.
    juce::StringPairArray values;
    // The first parse failure, empty when every argument was accepted; parsing stops at it.
    juce::String error;

    // Flags must match the whole argument, so "--report-stalls=1" counts as an unknown option. An
    // option without "=" takes the next argument as its value whatever it is: "--seconds --size
    // 800x600" sets --seconds to "--size", then stops on "800x600" as unknown.
    Options (const juce::StringArray& args, const juce::StringArray& known, const juce::StringArray& flags = {})
    {
        for (int i = 0; i < args.size() && error.isEmpty(); ++i)
        {
            const auto& arg = args[i];
            const auto name = arg.upToFirstOccurrenceOf ("=", false, false);

            if (flags.contains (arg))
                values.set (arg, "1");
            else if (! known.contains (name))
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
    // Empty when the option was not given, which --seconds then reads as 0.
    juce::String get (const juce::String& name) const      { return values[name]; }
    // A relative path resolves against the working directory; an absolute one is taken as it is.
    juce::File getFile (const juce::String& name) const
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (get (name));
    }
};

void printLine (const juce::String& text)
{
    // std::endl flushes, so each line appears at once even when output is piped.
    std::cout << text << std::endl;
}

// Returns 1 so callers can write return fail (...), or result = fail (...) when cleanup must still
// run.
int fail (const juce::String& message)
{
    std::cerr << "kxhost: " << message << std::endl;
    return 1;
}

// Shared by usage() and help(), so the two never list different commands.
const char* const usageText =
    "usage: kxhost info <path.vst3>\n"
    "       kxhost passthrough <path.vst3>\n"
    "       kxhost editor <path.vst3> [--audio file.wav] [--screenshot out.png] [--seconds N] [--size WxH] [--tab meters|settings]\n"
    "                [--instances N] [--opens N] [--report-stalls] [--scroll-large]\n"
    "       kxhost empty [--audio file.wav] [--seconds N] [--size WxH] [--instances N] [--opens N] [--report-stalls]\n"
    "                [--scroll-large]\n"
    "       kxhost --help\n";

// Exit status 2 marks a malformed command line, apart from the 1 that fail() returns.
int usage()
{
    std::cerr << usageText << "(kxhost --help says what each command and option does)\n";
    return 2;
}

// Goes to standard output with status 0, since help was asked for rather than forced by an error.
int help()
{
    std::cout << usageText <<
        "\n"
        "Loads a VST3 plug-in from disk through JUCE's VST3 hosting, as a DAW does.\n"
        "\n"
        "  info          print what a host sees: identity, classes, buses and layouts, latency,\n"
        "                parameters, programs, whether it has an editor\n"
        "  passthrough   feed random blocks of 1, 17, 64, 512 and 4096 samples, with denormals,\n"
        "                NaNs and infinities among them, and check that the output is bit-exact\n"
        "  editor        open the plug-in's editor in a window, fed in real time with a test signal\n"
        "                (pink noise with sines at 440 Hz and 5 kHz) until the window is closed;\n"
        "                at the end, fail if the plug-in changed any block\n"
        "  empty         the same window and audio thread with no plug-in: the host's own cost\n"
        "\n"
        "Options of editor and empty (\"--name value\" or \"--name=value\"):\n"
        "  --audio file.wav     feed this WAV or AIFF file, looped, instead of the test signal\n"
        "  --seconds N          close the window after N seconds (N may have decimals)\n"
        "  --size WxH           resize the editor as a host would; it keeps within its own limits\n"
        "  --instances N        host N copies (1 to 8), each with its own window and audio thread;\n"
        "                       the later ones are restored with the first one's state, so at its size\n"
        "  --opens N            open and close the editors N times over (1 to 1000; needs --seconds)\n"
        "  --report-stalls      print how long each opening and closing took, the longest gap in the\n"
        "                       message loop and every gap over 50 ms (with the message thread's CPU\n"
        "                       time in it), and the peak memory\n"
        "  --scroll-large       keep a window larger than the screen within it, scrolled, so that the\n"
        "                       host's own window never paints more than the screen holds\n"
        "Options of editor only:\n"
        "  --screenshot out.png write what the editor shows to out.png after --seconds (3 by default)\n"
        "                       and exit\n"
        "  --tab meters|settings  click that page's tab once the editor is open\n"
        "\n"
        "editor and empty need an X display (under xvfb-run when there is none). The plug-in reads\n"
        "and writes its files in $HOME: point HOME at a temporary folder to keep the user's apart.\n"
        "Example: kxhost editor KX_Analyser.vst3 --size 16000x9000 --seconds 1 --opens 20 --report-stalls\n";
    return 0;
}

//==============================================================================
int runInfo (const juce::File& bundle)
{
    juce::String error;
    auto plugin = kxhost::loadVST3 (bundle, 48000.0, editorBlockSize, error);

    if (plugin == nullptr)
        return fail (error);

    // Read apart from the loaded plug-in; an unreadable class list only adds a note, and the
    // description still prints.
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
    // From a single sample up to the 4096 the plug-in is prepared for, with the odd size 17 among
    // them.
    static constexpr int blockSizes[] = { 1, 17, 64, 512, 4096 };

    juce::String error;
    auto plugin = kxhost::loadVST3 (bundle, 48000.0, 4096, error);

    if (plugin == nullptr)
        return fail (error);

    // Prepared once for the largest size, so every smaller block stays within the promised
    // maximum.
    plugin->prepareToPlay (48000.0, 4096);

    // A fixed seed feeds the same random blocks on every run, so a failure repeats.
    juce::Random random (20191000);
    juce::String firstDifference;

    for (auto size : blockSizes)
    {
        // Empty while the output matches. Each size runs jmax (50, 4096 / size) blocks, stopping
        // at the first that differs: 4096 blocks of 1, 240 of 17, 64 of 64, and 50 each of 512 and
        // 4096.
        juce::String difference;

        // Small blocks: many of them, to meet every kind of awkward sample.
        for (int i = 0; i < juce::jmax (50, 4096 / size) && difference.isEmpty(); ++i)
            difference = kxhost::processAndCompare (*plugin, size, random);

        printLine ("blocks of " + juce::String (size).paddedLeft (' ', 4) + ": "
                   + (difference.isEmpty() ? "identical" : "CHANGED"));

        // Only the first difference is kept for the failure message; the later sizes still run and
        // print their line.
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
    // Digits only and at most eight, so getIntValue cannot overflow an int. "1600x900x2" fails
    // because the height part is "900x2".
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789") && s.length() < 9; };
    const auto w = text.upToFirstOccurrenceOf ("x", false, false);
    const auto h = text.fromFirstOccurrenceOf ("x", false, false);

    if (! isNumber (w) || ! isNumber (h))
        return false;

    width = w.getIntValue();
    height = h.getIntValue();
    // "0x900" gets past isNumber but fails here.
    return width > 0 && height > 0;
}

/** Where a user clicks to pick a page of KX Analyser's editor: the middle of the tab's
    title, in the column of page tabs along the editor's right edge (135 px wide, its
    tab bar 25 px high, "Meters" then "Settings").
*/
juce::Point<int> getTabTitleCentre (int editorWidth, int tabIndex)
{
    constexpr int columnWidth = 135, tabBarHeight = 25, numTabs = 2;
    // The integer division comes after the multiplication: at width 720, tab 0 gives x = 585 + 135
    // / 4 = 618 and tab 1 gives 585 + 405 / 4 = 686, both at y = 12.
    return { editorWidth - columnWidth + (2 * tabIndex + 1) * columnWidth / (2 * numTabs), tabBarHeight / 2 };
}

/** Reads a whole number from minimum to maximum; false when the text is anything else. */
bool parseCount (const juce::String& text, int minimum, int maximum, int& count)
{
    // At most six digits keeps getIntValue within int before the range check; "0" for --instances
    // fails the minimum of 1.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return false;

    count = text.getIntValue();
    return count >= minimum && count <= maximum;
}

/** Peak resident memory of this process so far, in MB. */
double getPeakMemoryMB()
{
    // Zero-initialised, so a failed getrusage reports 0 MB.
    rusage resources {};
    getrusage (RUSAGE_SELF, &resources);
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024; it is the peak so far, not
    // the current size.
    return (double) resources.ru_maxrss / 1024.0;
}

/** One plug-in (or EmptyProcessor) with its audio thread and, while open, its window. */
struct HostedInstance
{
    // Members are destroyed in reverse order: the window goes first, then the feeder, whose
    // destructor stops its thread before the plug-in and the source it reads from are destroyed.
    std::unique_ptr<kxhost::SignalSource> source;
    std::unique_ptr<juce::AudioProcessor> plugin;
    std::unique_ptr<kxhost::BlockFeeder> feeder;
    std::unique_ptr<kxhost::EditorWindow> window;
};

/** Opens the editors of --instances copies of the plug-in in bundle, or of an
    EmptyProcessor when bundle is File(), and feeds each its audio in real time. With
    --opens N the editors are opened for --seconds and closed N times over; with
    --report-stalls the host reports the longest stall of its message loop, how long
    opening and closing took, and its peak memory.
*/
int runEditor (const juce::File& bundle, const Options& options)
{
    // Option errors are reported before any display, file or plug-in is touched.
    if (options.error.isNotEmpty())
        return fail (options.error);

    // A width of 0 means no --size; by default there is one instance, opened once.
    int width = 0, height = 0, numInstances = 1, numOpens = 1;

    if (options.has ("--size") && ! parseSize (options.get ("--size"), width, height))
        return fail ("--size takes WxH, e.g. 1600x900");

    if (options.has ("--instances") && ! parseCount (options.get ("--instances"), 1, 8, numInstances))
        return fail ("--instances takes a number from 1 to 8");

    if (options.has ("--opens") && ! parseCount (options.get ("--opens"), 1, 1000, numOpens))
        return fail ("--opens takes a number from 1 to 1000");

    const juce::StringArray tabNames { "meters", "settings" };
    // Case is ignored, so "Meters" works; the index is the tab's position that getTabTitleCentre
    // expects.
    const auto tabIndex = options.has ("--tab") ? tabNames.indexOf (options.get ("--tab"), true) : -1;

    if (options.has ("--tab") && tabIndex < 0)
        return fail ("--tab takes meters or settings");

    // Checked after parsing, so bad arguments are reported even without a display.
    if (! kxhost::isDisplayAvailable())
        return fail ("no X display to show the editor on (set DISPLAY, or run under xvfb-run)");

    const auto screenshot = options.has ("--screenshot") ? options.getFile ("--screenshot") : juce::File();
    const auto reportStalls = options.has ("--report-stalls");
    const auto scrollsLargeEditors = options.has ("--scroll-large");
    auto seconds = options.get ("--seconds").getDoubleValue();   // 0: until the window is closed

    if (screenshot != juce::File() && seconds <= 0.0)
        seconds = 3.0;   // long enough for the displays to fill

    // A round without --seconds lasts until a close button stops the dispatch loop, so repeated
    // rounds need a time limit.
    if (numOpens > 1 && seconds <= 0.0)
        return fail ("--opens needs --seconds");

    juce::String error;
    // Sized once and never resized, so the references taken into it below stay valid.
    std::vector<HostedInstance> instances ((size_t) numInstances);

    // Each instance gets its own source, plug-in and feeder. Every feeder has started before any
    // window opens, so editors open while audio already runs.
    for (auto& instance : instances)
    {
        if (options.has ("--audio"))
            instance.source = kxhost::AudioFileSignal::open (options.getFile ("--audio"), error);
        else
            instance.source = std::make_unique<kxhost::TestSignal>();

        // An early return destroys the vector, and with it each feeder already started, which
        // stops its thread before its plug-in goes.
        if (instance.source == nullptr)
            return fail (error);

        // bundle is File() only for the empty command; a VST3 is loaded at the source's sample
        // rate.
        if (bundle == juce::File())
            instance.plugin = std::make_unique<kxhost::EmptyProcessor>();
        else
            instance.plugin = kxhost::loadVST3 (bundle, instance.source->getSampleRate(), editorBlockSize, error);

        if (instance.plugin == nullptr)
            return fail (error);

        // Must come before the feeder starts, since processBlock runs with blocks of
        // editorBlockSize from then on.
        instance.plugin->prepareToPlay (instance.source->getSampleRate(), editorBlockSize);
        instance.feeder = std::make_unique<kxhost::BlockFeeder> (*instance.plugin, *instance.source, editorBlockSize);
        instance.feeder->start();
    }

    // Created only with --report-stalls, after every instance is loaded, and destroyed before the
    // feeders stop.
    std::optional<kxhost::StallProbe> probe;

    if (reportStalls)
        probe.emplace();

    // Deleting a window deletes its editor; the feeders keep processing and the plug-ins stay
    // alive.
    const auto closeAll = [&instances]
    {
        for (auto& instance : instances)
            instance.window = nullptr;
    };

    // Once nonzero no further round starts, but the current round still closes its windows and the
    // teardown below still runs.
    int result = 0;

    for (int open = 0; open < numOpens && result == 0; ++open)
    {
        const auto openStart = juce::Time::getMillisecondCounterHiRes();

        for (size_t i = 0; i < instances.size(); ++i)
        {
            auto& instance = instances[i];

            // The later instances open as a project restores them: with the first one's
            // state, so at the size it was given.
            if (open == 0 && i > 0 && width > 0)
            {
                // By now instance 0 has opened and been given --size, so the state copied to this
                // instance is taken after that resize.
                juce::MemoryBlock state;
                instances.front().plugin->getStateInformation (state);
                instance.plugin->setStateInformation (state.getData(), (int) state.getSize());
            }

            // Any window's close button stops the dispatch loop, which ends the current round for
            // every instance, not just that window's.
            instance.window = std::make_unique<kxhost::EditorWindow> (*instance.plugin, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); },
                                                                      scrollsLargeEditors ? kxhost::EditorWindow::LargeEditors::scrolled
                                                                                          : kxhost::EditorWindow::LargeEditors::wholeWindow);

            // This return leaves the windows opened so far to the vector's destruction, where each
            // window still goes before its own plug-in.
            if (! instance.window->hasEditor())
                return fail ("the plug-in gave no editor");

            auto* editor = instance.window->getEditor();

            // Asked only when the size differs. The editor may settle on another size within its
            // limits, so the printed size is read back from it.
            if (width > 0 && (editor->getWidth() != width || editor->getHeight() != height))
                instance.window->setEditorSize (width, height);

            // Printed once, for the first instance in the first round.
            if (open == 0 && i == 0 && width > 0)
                printLine ("editor at " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

            instance.window->toFront (true);
        }

        // Opening time ends here, so the 500 ms wait before a tab click counts as message-loop
        // time.
        const auto runStart = juce::Time::getMillisecondCounterHiRes();
        auto secondsLeft = seconds;

        if (tabIndex >= 0)
        {
            // The editor's window must be on screen before it can take a click.
            constexpr int mapTimeMs = 500;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (mapTimeMs);

            // The wait comes out of --seconds, but at least 1 ms is left so the run stays timed:
            // --seconds 0.3 leaves 0.001 s, not the untimed loop.
            if (secondsLeft > 0.0)
                secondsLeft = juce::jmax (0.001, secondsLeft - mapTimeMs / 1000.0);

            // Only the first instance's editor is clicked.
            auto& editor = *instances.front().window->getEditor();

            // A failed click sets result, yet the round still runs its time and closes its
            // windows; the screenshot is then skipped.
            if (! kxhost::clickOnScreen (editor, getTabTitleCentre (editor.getWidth(), tabIndex)))
                result = fail ("could not click the tab");
        }

        if (secondsLeft > 0.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::roundToInt (secondsLeft * 1000.0));
        else
            juce::MessageManager::getInstance()->runDispatchLoop();

        const auto runEnd = juce::Time::getMillisecondCounterHiRes();

        // Only after the last round, and only while nothing has failed.
        if (screenshot != juce::File() && open == numOpens - 1 && result == 0)
        {
            const auto image = kxhost::captureOnScreen (*instances.front().window->getEditor());
            // FileOutputStream writes after any existing content, so an old file is removed first.
            screenshot.deleteFile();
            juce::FileOutputStream out (screenshot);
            juce::PNGImageFormat png;

            // An invalid capture or a file that did not open fails without writing; the stream's
            // status after flush catches failed writes.
            const auto written = image.isValid() && out.openedOk() && png.writeImageToStream (image, out);
            out.flush();

            if (written && out.getStatus().wasOk())
                printLine ("wrote " + screenshot.getFullPathName() + " (" + juce::String (image.getWidth())
                           + " x " + juce::String (image.getHeight()) + ")");
            else
                result = fail ("could not write " + screenshot.getFullPathName());
        }

        // A DAW closes the editor while audio keeps running.
        const auto closeStart = juce::Time::getMillisecondCounterHiRes();
        // Timed alone, so closing cost is reported apart from the message loop's run.
        closeAll();
        const auto closeEnd = juce::Time::getMillisecondCounterHiRes();

        if (reportStalls)
            printLine ("open " + juce::String (open + 1) + ": opening took " + juce::String (runStart - openStart, 1)
                       + " ms, the message loop ran " + juce::String (runEnd - runStart, 1) + " ms, closing took "
                       + juce::String (closeEnd - closeStart, 1) + " ms");
    }

    if (probe.has_value())
    {
        // Lays out a gap as its length, the CPU time within it and when it ended; lengthMs 62.4,
        // cpuMs 3.1 and endMs 4520 give "62.4 ms (3.1 ms of it on the CPU) ending 4.52 s in".
        const auto describe = [] (const kxhost::StallProbe::Gap& gap)
        {
            return juce::String (gap.lengthMs, 1) + " ms (" + juce::String (gap.cpuMs, 1) + " ms of it on the CPU) ending "
                   + juce::String (gap.endMs / 1000.0, 2) + " s in";
        };

        juce::StringArray longGaps;

        for (const auto& gap : probe->getLongGaps())
            longGaps.add (describe (gap));

        printLine ("message loop: " + juce::String (probe->getNumTicks()) + " ticks of a 5 ms timer, longest gap "
                   + describe (probe->getLongestGap()) + "; peak memory " + juce::String (getPeakMemoryMB(), 1) + " MB");
        printLine ("gaps over " + juce::String (kxhost::StallProbe::longGapMs, 0) + " ms: "
                   + (longGaps.isEmpty() ? juce::String ("none") : longGaps.joinIntoString (", ")));
    }

    // The probe goes before the feeders stop and the plug-ins are released.
    probe.reset();
    // Every round has already closed its windows; this repeats it so that no editor outlives the
    // plug-ins released below.
    closeAll();

    juce::int64 numBlocks = 0, numChangedBlocks = 0;

    for (auto& instance : instances)
    {
        // stop() returns only once no processBlock call is running, so resources are never
        // released mid-block.
        instance.feeder->stop();
        instance.plugin->releaseResources();
        // Read after stop(), so the counts are final.
        numBlocks += instance.feeder->getNumBlocks();
        numChangedBlocks += instance.feeder->getNumChangedBlocks();
    }

    printLine (juce::String (numBlocks) + " blocks processed, " + juce::String (numChangedBlocks) + " changed");

    // A changed block fails the run even when every round succeeded; an earlier failure's 1 stays
    // as it is.
    if (numChangedBlocks > 0)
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

    if (command == "--help" || command == "-h")
        return help();
    // empty is the only command without a bundle; its options start at argv[2], the others' at
    // argv[3].
    const auto takesBundle = command != "empty";

    if (takesBundle && argc < 3)
        return usage();

    // Arguments are read as UTF-8; a relative bundle path resolves against the working directory.
    const auto bundle = takesBundle ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[2])))
                                    : juce::File();

    juce::StringArray rest;

    for (int i = takesBundle ? 3 : 2; i < argc; ++i)
        rest.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Plug-ins need JUCE's message machinery, as in any host.
    kxhost::initialiseXlibForHosting();
    // Lives until main returns, so it outlasts each run function and the plug-ins they destroy.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // info and passthrough take no options: any extra argument falls through to usage().
    if (command == "info" && rest.isEmpty())         return runInfo (bundle);
    if (command == "passthrough" && rest.isEmpty())  return runPassthrough (bundle);

    const juce::StringArray editorOptions { "--audio", "--seconds", "--size", "--instances", "--opens" };
    const juce::StringArray editorFlags { "--report-stalls", "--scroll-large" };

    // editor accepts every option of empty, plus --screenshot and --tab; both take the same flags.
    auto editorOnlyOptions = editorOptions;
    editorOnlyOptions.addArray ({ "--screenshot", "--tab" });

    if (command == "editor")  return runEditor (bundle, Options (rest, editorOnlyOptions, editorFlags));
    // {} is File(), which runEditor reads as a request for EmptyProcessor.
    if (command == "empty")   return runEditor ({}, Options (rest, editorOptions, editorFlags));

    // An unknown command gets the usage text and status 2.
    return usage();
}
