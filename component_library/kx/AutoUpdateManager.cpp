/*
 * Checks in the background for a newer release of the product: a thread wakes every
 * pollIntervalMs, rereads the settings from the config file, and asks the endpoint for the latest
 * version once a check is due. After a failed request it waits longer each time, up to the check
 * interval; after a successful one it records the time of the check in the config. When the reply
 * names a newer version, listeners are told on the message thread through an async update. The
 * destructor reaches the request in flight through activeRequest, guarded by requestLock, so that
 * it can cancel it.
 */
#include "AutoUpdateManager.h"
#include "ConfigFile.h"
#include "ProductInfo.h"
#include "TextToNumber.h"

#include <limits>

namespace kx
{

namespace
{
    // A version reply is a line of XML; anything longer is not one.
    constexpr int maxReplyBytes = 64 * 1024;

    // Also the time a stalled connection may go without data before it is dropped.
    constexpr int connectionTimeoutMs = 10000;

    // The wait after the first failed request; getBackOffMs doubles it for each further failure.
    constexpr juce::int64 firstBackOffMs = 60 * 1000;

    /** JUCE opens libcurl at the first request and cannot do without it; look for it the
        way JUCE does, so that a machine without it sees failed requests, not a crash.
    */
    bool isLibcurlAvailable()
    {
        // This only probes: the library is closed again when this object goes out of scope.
        juce::DynamicLibrary libcurl;

        for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (libcurl.open (name))
                return true;

        return false;
    }
}

//==============================================================================
AutoUpdateManager::Version AutoUpdateManager::Version::fromString (const juce::String& text)
{
    // A part without a leading number reads as 0.
    const auto readPart = [] (const juce::String& part) { return parseLeadingInt (part).value_or (0); };

    // For "19.10.0" this gives "19.10", which still holds a dot, so the minor number is read from
    // "10": the result is 19.10.0.
    const auto upToLast = text.upToLastOccurrenceOf (".", false, false);

    Version version;
    version.majorNumber = readPart (text.upToFirstOccurrenceOf (".", false, false));
    version.minorNumber = upToLast.containsChar ('.') ? readPart (upToLast.fromFirstOccurrenceOf (".", false, false)) : 0;
    version.patchNumber = readPart (text.fromLastOccurrenceOf (".", false, false));
    return version;
}

// Compares major, then minor, then patch; equal versions are not newer.
bool AutoUpdateManager::Version::isNewerThan (const Version& other) const noexcept
{
    if (majorNumber != other.majorNumber)
        return majorNumber > other.majorNumber;

    if (minorNumber != other.minorNumber)
        return minorNumber > other.minorNumber;

    return patchNumber > other.patchNumber;
}

AutoUpdateManager::Settings AutoUpdateManager::Settings::fromElement (const juce::XmlElement* element)
{
    Settings settings;

    // With no element, the default settings apply.
    if (element == nullptr)
        return settings;

    settings.enabled = element->getBoolAttribute ("enabled");
    // A frequency that matches no UpdateFrequency makes getIntervalMs empty, so isCheckDue never
    // fires.
    settings.frequency = parseLeadingInt (element->getStringAttribute ("frequency")).value_or (0);
    settings.timeOfLastUpdate = truncateToInt64 (element->getStringAttribute ("timeOfLastUpdate").getDoubleValue());
    return settings;
}

//==============================================================================
std::optional<juce::int64> AutoUpdateManager::getIntervalMs (int frequency) noexcept
{
    constexpr juce::int64 minute = 60 * 1000;

    switch (frequency)
    {
        case (int) UpdateFrequency::everyMinute:  return minute;
        case (int) UpdateFrequency::everyHour:    return 60 * minute;
        case (int) UpdateFrequency::everyDay:     return 24 * 60 * minute;
        case (int) UpdateFrequency::everyWeek:    return 7 * 24 * 60 * minute;
        default:                                  return {};
    }
}

bool AutoUpdateManager::isCheckDue (const Settings& settings, juce::int64 nowMs) noexcept
{
    const auto interval = getIntervalMs (settings.frequency);

    // More than the interval must have passed. Example: everyHour with the last check at 0 is due
    // at 3,600,001 ms, not at 3,600,000.
    return settings.enabled
        && interval.has_value()
        && subtractSaturating (nowMs, settings.timeOfLastUpdate) > *interval;
}

// Example with everyHour (3,600,000 ms): one failure waits 60 s and three wait 240 s. After seven
// doublings the wait reaches 3,840 s, which is capped to 3,600 s. The loop stops doubling once the
// interval is reached, so the wait cannot grow without bound.
juce::int64 AutoUpdateManager::getBackOffMs (int numFailures, juce::int64 intervalMs) noexcept
{
    auto wait = firstBackOffMs;

    for (int i = 1; i < numFailures && wait < intervalMs; ++i)
        wait *= 2;

    return juce::jmin (wait, intervalMs);
}

juce::URL AutoUpdateManager::getDefaultEndpoint()
{
    return juce::URL (juce::String (product::webSite) + "/api/version");
}

bool AutoUpdateManager::isAcceptableEndpoint (const juce::URL& endpoint)
{
    const auto scheme = endpoint.getScheme();
    const auto host = endpoint.getDomain();

    // An https endpoint with an empty host is refused.
    if (scheme == "https")
        return host.isNotEmpty();

    // Plain HTTP only where nobody can listen in: this machine.
    return scheme == "http"
        && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

//==============================================================================
AutoUpdateManager::AutoUpdateManager (const juce::URL& endpointToUse, int pollIntervalMsToUse)
    : juce::Thread ("KX AutoUpdateManager"),
      endpoint (endpointToUse),
      pollIntervalMs (juce::jmax (1, pollIntervalMsToUse))
{
    // The service would be asked in the clear, or somewhere else entirely.
    jassert (isAcceptableEndpoint (endpoint));
}

// The order matters. requestLatestVersion registers its request only after checking the exit flag
// under the same lock, so a request is either cancelled here or never starts. cancelPendingUpdate
// comes after stopThread, so no listener hears from a destroyed manager.
AutoUpdateManager::~AutoUpdateManager()
{
    // The exit request comes first: a request started after it never goes out.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (requestLock);

        if (activeRequest != nullptr)
            activeRequest->cancel();
    }

    stopThread (5000);
    cancelPendingUpdate();
}

//==============================================================================
void AutoUpdateManager::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (listener);
}

void AutoUpdateManager::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.removeFirstMatchingValue (listener);
}

void AutoUpdateManager::handleAsyncUpdate()
{
    // Last added first; a listener may remove itself (or others) while being told.
    for (int i = listeners.size() - 1; i >= 0; i = juce::jmin (i, listeners.size()) - 1)
        listeners.getUnchecked (i)->newVersionAvailable (this);
}

//==============================================================================
void AutoUpdateManager::run()
{
    // Parsed once, because the running product's own version cannot change.
    const auto ownVersion = Version::fromString (product::version);

    while (! threadShouldExit())
    {
        wait (pollIntervalMs);

        if (threadShouldExit())
            return;

        // The config is reread on every cycle, so changes made by the settings panel or by another
        // process apply at the next wake-up.
        const auto config = loadConfig();
        const auto settings = Settings::fromElement (findConfigElement (*config, settingsTag));
        const auto now = juce::Time::currentTimeMillis();

        // noRequestBeforeMs holds the check back until the back-off has passed.
        if (! isCheckDue (settings, now) || now < noRequestBeforeMs)
            continue;

        const auto reply = requestLatestVersion();

        if (threadShouldExit())
            return;

        if (! reply.has_value())
        {
            ++numFailures;
            // The interval is present here because isCheckDue returned true for these same
            // settings.
            const auto wait = getBackOffMs (numFailures, *getIntervalMs (settings.frequency));
            // The back-off counts from the end of the request, which may have taken up to the
            // connection timeout.
            noRequestBeforeMs = juce::jmax (now, juce::Time::currentTimeMillis()) + wait;
            continue;
        }

        numFailures = 0;
        noRequestBeforeMs = 0;

        if (Version::fromString (*reply).isNewerThan (ownVersion))
            triggerAsyncUpdate();

        // The time is written only after a successful reply, so a failure is retried under the
        // back-off. skip leaves the time unrecorded when the settings element is missing.
        changeConfig (settingsTag, [] (juce::XmlElement& element)
        {
            element.setAttribute ("timeOfLastUpdate", (double) juce::Time::currentTimeMillis());
        }, MissingConfigElement::skip);
    }
}

std::optional<juce::String> AutoUpdateManager::requestLatestVersion()
{
    // The endpoint and libcurl are checked again on every request.
    if (! isAcceptableEndpoint (endpoint) || ! isLibcurlAvailable())
        return {};

    const auto url = endpoint.withParameter ("product", juce::String (product::name).toLowerCase());
    // The second argument makes this a POST request.
    juce::WebInputStream request (url, true);
    request.withConnectionTimeout (connectionTimeoutMs);

    {
        // The exit flag is checked under the lock that the destructor takes to cancel a request.
        const juce::ScopedLock sl (requestLock);

        if (threadShouldExit())
            return {};

        activeRequest = &request;
    }

    // This clears the pointer before request is destroyed, on every return path.
    const juce::ScopeGuard forgetRequest { [this]
    {
        const juce::ScopedLock sl (requestLock);
        activeRequest = nullptr;
    } };

    if (! request.connect (nullptr))
        return {};

    // An error page is no answer, however well-formed.
    const auto status = request.getStatusCode();

    if (status < 200 || status > 299)
        return {};

    juce::MemoryBlock body;
    char buffer[4096];

    for (;;)
    {
        const auto numRead = request.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        body.append (buffer, (size_t) numRead);

        // A body over 64 KiB is refused.
        if (body.getSize() > (size_t) maxReplyBytes)
            return {};
    }

    // A reply cut off by a dropped connection or a cancel is no answer either.
    if (request.isError() || threadShouldExit())
        return {};

    return readVersionFromReply (body);
}

std::optional<juce::String> AutoUpdateManager::readVersionFromReply (const juce::MemoryBlock& body)
{
    if (body.isEmpty())
        return {};

    const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());

    // Entities declared by the reply could expand without limit: refuse any declaration.
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    const auto root = juce::XmlDocument::parse (text);

    if (root == nullptr)
        return {};

    // A reply without a version attribute reads as 0.0.0, which is newer than no version.
    return root->getStringAttribute ("version", "0.0.0");
}

} // namespace kx
