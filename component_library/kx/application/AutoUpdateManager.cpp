#include "AutoUpdateManager.h"
#include "ConfigFile.h"
#include <kx/core/ProductInfo.h>
#include <kx/core/SafeXml.h>
#include <kx/core/TextToNumber.h>

#include <limits>

namespace kx
{

namespace
{
    // A version reply is a line of XML; anything longer is not one.
    constexpr int maxReplyBytes = 64 * 1024;

    // Also the time a stalled connection may go without data before it is dropped.
    constexpr int connectionTimeoutMs = 10000;

    constexpr juce::int64 firstBackOffMs = 60 * 1000;

    /** JUCE opens libcurl at the first request and cannot do without it; look for it the
        way JUCE does, so that a machine without it sees failed requests, not a crash.
    */
    bool isLibcurlAvailable()
    {
        juce::DynamicLibrary libcurl;

        for (auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (libcurl.open (name))
                return true;

        return false;
    }

    //==============================================================================
    /** An absolute http or https address, split the way a strict reader splits it. */
    struct Address
    {
        juce::String scheme;    // lower case
        juce::String host;      // lower case; an IPv6 literal keeps its brackets
        juce::String origin;    // the text up to the end of the authority
        juce::String path;      // the text after the authority, up to '?' or '#'
    };

    bool isPort (const juce::String& text)
    {
        return text.length() >= 1 && text.length() <= 5
            && text.containsOnly ("0123456789")
            && text.getIntValue() >= 1 && text.getIntValue() <= 65535;
    }

    /** Nothing for anything but an http or https address whose host the checker can be
        sure of: no user name ("a@b"), no escapes or backslashes in it, no white space,
        control or non-ASCII characters anywhere. Where readers differ about such an
        address, the host checked could differ from the host connected to.
    */
    std::optional<Address> parseAddress (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= 0x20 || *p >= 0x7f || *p == '\\')
                return {};

        const auto schemeEnd = text.indexOf ("://");

        if (schemeEnd <= 0)
            return {};

        Address address;
        address.scheme = text.substring (0, schemeEnd).toLowerCase();

        if (address.scheme != "http" && address.scheme != "https")
            return {};

        const auto authorityStart = schemeEnd + 3;
        auto authorityEnd = text.indexOfAnyOf ("/?#", authorityStart);

        if (authorityEnd < 0)
            authorityEnd = text.length();

        const auto authority = text.substring (authorityStart, authorityEnd);
        juce::String port;
        bool hasPort = false;

        if (authority.startsWithChar ('['))
        {
            const auto close = authority.indexOfChar (']');

            if (close < 2 || ! authority.substring (1, close).containsOnly ("0123456789abcdefABCDEF:."))
                return {};

            address.host = authority.substring (0, close + 1);
            const auto rest = authority.substring (close + 1);

            if (rest.isNotEmpty())
            {
                if (! rest.startsWithChar (':'))
                    return {};

                hasPort = true;
                port = rest.substring (1);
            }
        }
        else
        {
            address.host = authority.upToFirstOccurrenceOf (":", false, false);
            hasPort = authority.containsChar (':');
            port = authority.fromFirstOccurrenceOf (":", false, false);

            if (address.host.isEmpty()
                 || ! address.host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"))
                return {};
        }

        if (hasPort && ! isPort (port))
            return {};

        address.host = address.host.toLowerCase();
        address.origin = text.substring (0, authorityEnd);

        const auto pathEnd = text.indexOfAnyOf ("?#", authorityEnd);
        address.path = text.substring (authorityEnd, pathEnd < 0 ? text.length() : pathEnd);
        return address;
    }

    bool isAcceptable (const Address& address)
    {
        if (address.scheme == "https")
            return true;

        // Plain HTTP only where nobody can listen in: this machine.
        return address.host == "127.0.0.1" || address.host == "localhost" || address.host == "[::1]";
    }

    /** True when the text starts with a scheme and its colon ("file:", "https:"). */
    bool hasScheme (const juce::String& text)
    {
        const auto colon = text.indexOfChar (':');

        if (colon <= 0 || ! juce::CharacterFunctions::isLetter (text[0]))
            return false;

        return text.substring (0, colon)
                   .containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
    }

    bool isRedirect (int status) noexcept
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
}

//==============================================================================
AutoUpdateManager::Version AutoUpdateManager::Version::fromString (const juce::String& text)
{
    const auto readPart = [] (const juce::String& part) { return parseLeadingInt (part).value_or (0); };

    const auto upToLast = text.upToLastOccurrenceOf (".", false, false);

    Version version;
    version.majorNumber = readPart (text.upToFirstOccurrenceOf (".", false, false));
    version.minorNumber = upToLast.containsChar ('.') ? readPart (upToLast.fromFirstOccurrenceOf (".", false, false)) : 0;
    version.patchNumber = readPart (text.fromLastOccurrenceOf (".", false, false));
    return version;
}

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

    if (element == nullptr)
        return settings;

    settings.enabled = element->getBoolAttribute ("enabled");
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

    return settings.enabled
        && interval.has_value()
        && subtractSaturating (nowMs, settings.timeOfLastUpdate) > *interval;
}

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
    const auto address = parseAddress (endpoint.toString (false));
    return address.has_value() && isAcceptable (*address);
}

std::optional<juce::URL> AutoUpdateManager::getRedirectTarget (const juce::URL& from, const juce::String& location)
{
    const auto target = location.trim();
    const auto base = parseAddress (from.toString (false));

    if (target.isEmpty() || ! base.has_value())
        return {};

    juce::String resolved;

    if (hasScheme (target))
        resolved = target;
    else if (target.startsWith ("//"))
        resolved = base->scheme + ":" + target;
    else if (target.startsWithChar ('/'))
        resolved = base->origin + target;
    else if (target.startsWithChar ('?') || target.startsWithChar ('#'))
        resolved = base->origin + base->path + target;
    else
        resolved = base->origin + (base->path.isEmpty() ? juce::String ("/") : base->path.upToLastOccurrenceOf ("/", true, false)) + target;

    const auto address = parseAddress (resolved);

    if (! address.has_value() || ! isAcceptable (*address))
        return {};

    return juce::URL (resolved);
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
    const auto ownVersion = Version::fromString (product::version);

    while (! threadShouldExit())
    {
        wait (pollIntervalMs);

        if (threadShouldExit())
            return;

        const auto settings = readSettings();
        const auto now = juce::Time::currentTimeMillis();

        if (! isCheckDue (settings, now) || now < noRequestBeforeMs)
            continue;

        const auto reply = requestLatestVersion();

        if (threadShouldExit())
            return;

        if (! reply.has_value())
        {
            ++numFailures;
            const auto wait = getBackOffMs (numFailures, *getIntervalMs (settings.frequency));
            noRequestBeforeMs = juce::jmax (now, juce::Time::currentTimeMillis()) + wait;
            continue;
        }

        numFailures = 0;
        noRequestBeforeMs = 0;

        if (Version::fromString (*reply).isNewerThan (ownVersion))
            triggerAsyncUpdate();

        changeConfig (settingsTag, [] (juce::XmlElement& element)
        {
            element.setAttribute ("timeOfLastUpdate", (double) juce::Time::currentTimeMillis());
        }, MissingConfigElement::skip);
    }
}

AutoUpdateManager::Settings AutoUpdateManager::readSettings()
{
    // A file that is being changed may change again within one tick of its clock
    // without showing it: read it until it has been left alone for a while.
    const auto stamp = stampConfigFile();

    if (lastSettings.has_value() && stamp.isSameFileAs (lastSettingsStamp) && ! lastSettingsStamp.isRecent)
        return *lastSettings;

    const auto config = loadConfig();
    lastSettings = Settings::fromElement (findConfigElement (*config, settingsTag));
    lastSettingsStamp = stamp;
    return *lastSettings;
}

std::optional<juce::String> AutoUpdateManager::requestLatestVersion()
{
    if (! isAcceptableEndpoint (endpoint) || ! isLibcurlAvailable())
        return {};

    const auto productName = juce::String (product::name).toLowerCase();
    // Emplaced, never assigned: juce::URL's assignment copies its empty post data with
    // a null pointer to memcpy.
    std::optional<juce::URL> url;
    url.emplace (endpoint.withParameter ("product", productName));
    bool usePost = true;

    for (int numRedirects = 0;; ++numRedirects)
    {
        // Redirects are followed here, where each address is checked, not by libcurl.
        juce::WebInputStream request (*url, usePost);
        request.withConnectionTimeout (connectionTimeoutMs)
               .withNumRedirectsToFollow (0);

        {
            const juce::ScopedLock sl (requestLock);

            if (threadShouldExit())
                return {};

            activeRequest = &request;
        }

        const juce::ScopeGuard forgetRequest { [this]
        {
            const juce::ScopedLock sl (requestLock);
            activeRequest = nullptr;
        } };

        if (! request.connect (nullptr))
            return {};

        const auto status = request.getStatusCode();

        if (isRedirect (status))
        {
            if (numRedirects == maxRedirects)
                return {};

            const auto target = getRedirectTarget (*url, request.getResponseHeaders()["Location"]);

            if (! target.has_value())
                return {};

            // As browsers do: 307 and 308 repeat the request, the others fetch the target.
            usePost = (status == 307 || status == 308);
            url.reset();
            url.emplace (usePost ? target->withParameter ("product", productName) : *target);
            continue;
        }

        // An error page is no answer, however well-formed.
        if (status < 200 || status > 299)
            return {};

        return readReply (request);
    }
}

std::optional<juce::String> AutoUpdateManager::readReply (juce::WebInputStream& request)
{
    juce::MemoryBlock body;
    char buffer[4096];

    for (;;)
    {
        const auto numRead = request.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        body.append (buffer, (size_t) numRead);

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

    // createStringFromData reads bytes that are not valid UTF-8 as Windows-1252, so the
    // guard always gets valid text; it refuses declarations, deep nesting and the rest.
    const auto root = SafeXml::parse (juce::String::createStringFromData (body.getData(), (int) body.getSize()));

    if (root == nullptr)
        return {};

    return root->getStringAttribute ("version", "0.0.0");
}

} // namespace kx
