#pragma once

#include "ConfigFile.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>

namespace kx
{

//==============================================================================
/** How often the version checker may ask for a newer release: the ids stored as
    "frequency" in the configuration file. Any other value means never.
*/
enum class UpdateFrequency
{
    everyMinute = 1,
    everyHour   = 2,
    everyDay    = 3,
    everyWeek   = 4
};

//==============================================================================
/**
    The version checker: a background thread that asks the maker's version service
    whether a newer release of the product exists.

    Once per poll interval (a second) it looks at the configuration file
    (kx/ConfigFile.h) and, when the file has changed since it last read it, reads its
    settings from the element settingsTag ("AUTOUPDATE"): "enabled", "frequency" (an
    UpdateFrequency) and "timeOfLastUpdate" (milliseconds since 1970). When checks are
    enabled and more than the chosen interval has passed since the last answer, it POSTs
    "product=kx%20analyser" to its endpoint and reads the "version" of the reply's root
    element, through kx::SafeXml. A newer version is reported to the listeners; every
    answer stores its time as "timeOfLastUpdate". The checker never creates its element:
    the update settings panel does.

    Redirects are followed by the checker itself, at most maxRedirects of them, and only
    to an address it would ask itself (isAcceptableEndpoint): a 307 or 308 repeats the
    POST there, a 301, 302 or 303 asks it with a GET, as browsers do.

    A request that fails (no connection, a status other than 2xx, a redirect elsewhere
    or one too many, a reply over 64 KiB, text that kx::SafeXml refuses or that is not
    XML) is not an answer: nothing is stored, and the next request waits, in memory,
    60 s, then twice as long after each further failure, at most the chosen interval.

    Constructing the checker starts nothing: call startThread(). Destroy it on the
    message thread; the destructor cancels a request under way and returns within a few
    seconds whatever the server does. Listeners hear nothing after that.
*/
class AutoUpdateManager  : public juce::Thread,
                           private juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Told when the version service reports a newer release. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A newer version exists. Called on the message thread, asynchronously after the
            answer arrived, and never after the checker has been destroyed.
        */
        virtual void newVersionAvailable (AutoUpdateManager* checker) = 0;
    };

    //==============================================================================
    /** A version number: three integers read from "major.minor.patch". */
    struct Version
    {
        int majorNumber = 0;
        int minorNumber = 0;
        int patchNumber = 0;

        /** Major: the text up to its first "."; minor: what lies between the first and the
            last "." (0 when there are fewer than two); patch: the text after its last ".";
            a text without "." gives its number as both major and patch. Each part reads
            as kx::parseLeadingInt, 0 without digits. Cheap; any thread.
        */
        static Version fromString (const juce::String& text);

        /** True when major, then minor, then patch, compares greater. */
        bool isNewerThan (const Version& other) const noexcept;
    };

    /** The checker's settings as read from its element; a missing element reads as
        checks off.
    */
    struct Settings
    {
        bool enabled = false;
        int frequency = 0;
        juce::int64 timeOfLastUpdate = 0;

        /** Reads "enabled" (juce::XmlElement::getBoolAttribute), "frequency"
            (kx::parseLeadingInt, 0 when absent) and "timeOfLastUpdate" (a number of
            milliseconds truncated and saturated to 64 bits, 0 when absent).
        */
        static Settings fromElement (const juce::XmlElement* element);
    };

    //==============================================================================
    /** The interval of a frequency in milliseconds; nothing for a value that is no
        UpdateFrequency.
    */
    static std::optional<juce::int64> getIntervalMs (int frequency) noexcept;

    /** True when a check is due: checks enabled, a valid frequency, and more than its
        interval between timeOfLastUpdate and nowMs (strictly; a time stamp in the future
        is never due).
    */
    static bool isCheckDue (const Settings& settings, juce::int64 nowMs) noexcept;

    /** The wait after numFailures failed requests in a row (at least 1): 60 s doubled
        for each further failure, at most intervalMs.
    */
    static juce::int64 getBackOffMs (int numFailures, juce::int64 intervalMs) noexcept;

    /** The maker's version service, over HTTPS. */
    static juce::URL getDefaultEndpoint();

    /** True for an https address with a host, and for an http address on this machine
        (127.0.0.1, [::1] or localhost); the checker sends nothing anywhere else. The
        address is read strictly: a host of letters, digits, dots and hyphens (or an IPv6
        literal in brackets), an optional numeric port, no user name, no escapes, no white
        space or control characters; anything else is refused, so the host checked here
        is the host connected to.
    */
    static bool isAcceptableEndpoint (const juce::URL& endpoint);

    /** The most redirects one request follows. */
    static constexpr int maxRedirects = 5;

    /** Where a redirect from `from` with the given Location leads, resolved against
        `from` when it is relative ("/path", "//host/path", "path", "?query"); nothing
        when that address is not acceptable (isAcceptableEndpoint). Cheap; any thread.
    */
    static std::optional<juce::URL> getRedirectTarget (const juce::URL& from, const juce::String& location);

    //==============================================================================
    /** Creates a checker that asks the given endpoint, reading its settings every
        pollIntervalMs. Starts nothing and touches no file or network.
    */
    explicit AutoUpdateManager (const juce::URL& endpoint = getDefaultEndpoint(),
                                int pollIntervalMs = 1000);

    /** Message thread. Cancels a request under way, stops the thread (waiting at most
        5000 ms) and drops any report not yet delivered.
    */
    ~AutoUpdateManager() override;

    //==============================================================================
    /** Message thread. The listener is told of newer versions until removed; the last
        one added hears first.
    */
    void addListener (Listener* listener);

    /** Message thread. */
    void removeListener (Listener* listener);

    /** The tag of this checker's element in the configuration file. */
    const juce::String settingsTag { "AUTOUPDATE" };

    //==============================================================================
    /** The thread body: polls until asked to exit. */
    void run() override;

private:
    //==============================================================================
    void handleAsyncUpdate() override;

    /** The settings as the configuration file holds them now; read from the disk only
        when the file has changed since the last read. Checking thread.
    */
    Settings readSettings();

    /** The version text of the service's answer, or nothing when the request failed. */
    std::optional<juce::String> requestLatestVersion();

    /** The version in the body of a request that answered 2xx. */
    std::optional<juce::String> readReply (juce::WebInputStream& request);

    static std::optional<juce::String> readVersionFromReply (const juce::MemoryBlock& body);

    //==============================================================================
    const juce::URL endpoint;
    const int pollIntervalMs;

    juce::Array<Listener*> listeners;   // message thread only

    // The request under way, so the destructor can cancel it.
    juce::CriticalSection requestLock;
    juce::WebInputStream* activeRequest = nullptr;

    // Back-off after failed requests; the checking thread's own.
    int numFailures = 0;
    juce::int64 noRequestBeforeMs = 0;

    // The settings last read, and the state of the file they were read from; the
    // checking thread's own.
    std::optional<Settings> lastSettings;
    ConfigFileStamp lastSettingsStamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdateManager)
};

} // namespace kx
