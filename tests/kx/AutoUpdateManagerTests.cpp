#include <gtest/gtest.h>
#include <kx/application/AutoUpdateManager.h>
#include <kx/application/ConfigFile.h>

#include "support/CaseName.h"
#include "support/HostileXml.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

#include <functional>
#include <limits>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{

using Checker = kx::AutoUpdateManager;

constexpr juce::int64 minuteMs = 60 * 1000;
constexpr juce::int64 hourMs = 60 * minuteMs;
constexpr juce::int64 weekMs = 7 * 24 * hourMs;
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

//==============================================================================
struct VersionCase
{
    std::string name;
    juce::String text;
    int majorNumber, minorNumber, patchNumber;
    bool newerThanOwn;   // against 19.10.0
};

class VersionText  : public ::testing::TestWithParam<VersionCase> {};

TEST_P (VersionText, ParsesAndCompares)
{
    const auto& c = GetParam();
    const auto version = Checker::Version::fromString (c.text);

    EXPECT_EQ (version.majorNumber, c.majorNumber);
    EXPECT_EQ (version.minorNumber, c.minorNumber);
    EXPECT_EQ (version.patchNumber, c.patchNumber);
    EXPECT_EQ (version.isNewerThan ({ 19, 10, 0 }), c.newerThanOwn);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, VersionText, ::testing::Values (
    VersionCase { "Own",              "19.10.0",  19, 10, 0,  false },
    VersionCase { "NewerPatch",       "19.10.1",  19, 10, 1,  true },
    VersionCase { "NewerMinor",       "19.11.0",  19, 11, 0,  true },
    VersionCase { "NewerMajor",       "20.0.0",   20, 0,  0,  true },
    VersionCase { "Older",            "19.9.9",   19, 9,  9,  false },
    VersionCase { "Zero",             "0.0.0",    0,  0,  0,  false },
    VersionCase { "TwoParts",         "19.11",    19, 0,  11, false },
    VersionCase { "OnePart",          "20",       20, 0,  20, true },
    VersionCase { "FourParts",        "1.2.3.4",  1,  2,  4,  false },
    VersionCase { "NotNumeric",       "x.y.z",    0,  0,  0,  false },
    VersionCase { "Empty",            "",         0,  0,  0,  false },
    VersionCase { "HugeMajorSaturates", "99999999999.0.0", intMax, 0, 0, true }),
    kxtest::caseName<VersionCase>);

//==============================================================================
struct DueCase
{
    std::string name;
    bool enabled;
    int frequency;
    std::optional<juce::int64> ageMs;   // now - timeOfLastUpdate; nothing: absent (0)
    bool due;
};

class CheckDue  : public ::testing::TestWithParam<DueCase> {};

TEST_P (CheckDue, OnlyWhenEnabledAndTheIntervalHasPassed)
{
    const auto& c = GetParam();
    constexpr juce::int64 now = 1765591234567;

    Checker::Settings settings;
    settings.enabled = c.enabled;
    settings.frequency = c.frequency;
    settings.timeOfLastUpdate = c.ageMs.has_value() ? now - *c.ageMs : 0;

    EXPECT_EQ (Checker::isCheckDue (settings, now), c.due);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, CheckDue, ::testing::Values (
    DueCase { "MinuteExactly",        true,  1, 60000,            false },
    DueCase { "MinuteAndOneMs",       true,  1, 60001,            true },
    DueCase { "HourNotYet",           true,  2, hourMs,           false },
    DueCase { "HourPassed",           true,  2, hourMs + 1,       true },
    DueCase { "DayPassed",            true,  3, 24 * hourMs + 1,  true },
    DueCase { "WeekNotYet",           true,  4, weekMs - 1,       false },
    DueCase { "WeekPassed",           true,  4, weekMs + 1,       true },
    DueCase { "NeverChecked",         true,  1, std::nullopt,     true },
    DueCase { "InTheFuture",          true,  1, -1000,            false },
    DueCase { "FarInTheFuture",       true,  1, -weekMs,          false },
    DueCase { "Disabled",             false, 1, std::nullopt,     false },
    DueCase { "FrequencyZero",        true,  0, std::nullopt,     false },
    DueCase { "FrequencyFive",        true,  5, std::nullopt,     false },
    DueCase { "FrequencyNegative",    true,  -1, std::nullopt,    false }),
    kxtest::caseName<DueCase>);

TEST (AutoUpdate, TimeStampsAtTheLimitsDoNotOverflow)
{
    Checker::Settings settings;
    settings.enabled = true;
    settings.frequency = 1;

    settings.timeOfLastUpdate = int64Min;
    EXPECT_TRUE (Checker::isCheckDue (settings, 1765591234567));

    settings.timeOfLastUpdate = int64Max;
    EXPECT_FALSE (Checker::isCheckDue (settings, 1765591234567));
    EXPECT_FALSE (Checker::isCheckDue (settings, int64Min));
}

//==============================================================================
struct BackOffCase
{
    std::string name;
    int numFailures;
    juce::int64 intervalMs;
    juce::int64 expectedMs;
};

class BackOff  : public ::testing::TestWithParam<BackOffCase> {};

TEST_P (BackOff, DoublesFromAMinuteUpToTheInterval)
{
    const auto& c = GetParam();
    EXPECT_EQ (Checker::getBackOffMs (c.numFailures, c.intervalMs), c.expectedMs);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, BackOff, ::testing::Values (
    BackOffCase { "FirstFailure",          1,    weekMs,   60000 },
    BackOffCase { "SecondFailure",         2,    weekMs,   120000 },
    BackOffCase { "ThirdFailure",          3,    weekMs,   240000 },
    BackOffCase { "EveryMinuteStaysAMinute", 5,  minuteMs, 60000 },
    BackOffCase { "CappedAtAnHour",        8,    hourMs,   hourMs },      // 60 s * 128 > 1 h
    BackOffCase { "ManyFailuresCappedAtAWeek", 1000, weekMs, weekMs }),
    kxtest::caseName<BackOffCase>);

//==============================================================================
struct EndpointCase
{
    std::string name;
    juce::String address;
    bool acceptable;
};

class Endpoint  : public ::testing::TestWithParam<EndpointCase> {};

TEST_P (Endpoint, HttpsAnywherePlainHttpOnlyOnThisMachine)
{
    EXPECT_EQ (Checker::isAcceptableEndpoint (juce::URL (GetParam().address)), GetParam().acceptable);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, Endpoint, ::testing::Values (
    EndpointCase { "Https",                  "https://veltmor.com/api/version",   true },
    EndpointCase { "HttpsWithoutHost",       "https://",                          false },
    EndpointCase { "HttpElsewhere",          "http://veltmor.com/api/version",    false },
    EndpointCase { "HttpLoopback",           "http://127.0.0.1:8080/version",     true },
    EndpointCase { "HttpLocalhost",          "http://localhost/version",          true },
    EndpointCase { "HttpLookalike",          "http://127.0.0.1.example.com/v",    false },
    EndpointCase { "File",                   "file:///etc/passwd",                false },
    EndpointCase { "Ftp",                    "ftp://veltmor.com/version",         false },
    EndpointCase { "HttpLoopbackUpperCase",  "HTTP://LOCALHOST:8080/version",     true },
    EndpointCase { "HttpIpv6Loopback",       "http://[::1]:8080/version",         true },
    EndpointCase { "HttpIpv6Elsewhere",      "http://[2001:db8::1]/version",      false },
    EndpointCase { "UserNameHidesHost",      "http://127.0.0.1:80@veltmor.com/v", false },
    EndpointCase { "UserNameBeforeLoopback", "http://user@127.0.0.1/version",     false },
    EndpointCase { "BackslashHidesHost",     "http://127.0.0.1\\@veltmor.com/v", false },
    EndpointCase { "EscapedHost",            "https://veltm%6Fr.com/version",     false },
    EndpointCase { "PortNotNumeric",         "http://127.0.0.1:80x/version",      false },
    EndpointCase { "PortOutOfRange",         "http://127.0.0.1:70000/version",    false },
    EndpointCase { "SpaceInPath",            "https://veltmor.com/a b",           false }),
    kxtest::caseName<EndpointCase>);

//==============================================================================
struct RedirectTargetCase
{
    std::string name;
    juce::String from;
    juce::String location;
    juce::String target;    // empty: refused
};

class RedirectTarget  : public ::testing::TestWithParam<RedirectTargetCase> {};

TEST_P (RedirectTarget, IsResolvedAndCheckedLikeTheEndpoint)
{
    const auto& c = GetParam();
    const auto target = Checker::getRedirectTarget (juce::URL (c.from), c.location);

    if (c.target.isEmpty())
        EXPECT_FALSE (target.has_value()) << target->toString (true);
    else
        EXPECT_EQ (target.has_value() ? target->toString (true) : juce::String ("(refused)"), c.target);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, RedirectTarget, ::testing::Values (
    RedirectTargetCase { "AbsolutePath",        "http://127.0.0.1:8080/api/version", "/final",              "http://127.0.0.1:8080/final" },
    RedirectTargetCase { "RelativePath",        "http://127.0.0.1:8080/api/version", "next",                "http://127.0.0.1:8080/api/next" },
    RedirectTargetCase { "QueryOnly",           "http://127.0.0.1:8080/api/version", "?x=1",                "http://127.0.0.1:8080/api/version?x=1" },
    RedirectTargetCase { "OtherLoopback",       "http://127.0.0.1:8080/api/version", "http://localhost:9/v", "http://localhost:9/v" },
    RedirectTargetCase { "ToHttps",             "http://127.0.0.1:8080/api/version", "https://veltmor.com/v", "https://veltmor.com/v" },
    RedirectTargetCase { "HttpsSchemeRelative", "https://veltmor.com/api/version",   "//cdn.veltmor.com/v", "https://cdn.veltmor.com/v" },
    RedirectTargetCase { "HttpsAbsolutePath",   "https://veltmor.com/api/version",   " /v2 ",               "https://veltmor.com/v2" },
    RedirectTargetCase { "HttpElsewhere",       "http://127.0.0.1:8080/api/version", "http://veltmor.com/v", "" },
    RedirectTargetCase { "HttpsDownToHttp",     "https://veltmor.com/api/version",   "http://veltmor.com/v", "" },
    RedirectTargetCase { "HttpSchemeRelative",  "http://127.0.0.1:8080/api/version", "//127.0.0.2:8080/v",  "" },
    RedirectTargetCase { "OtherLoopbackAddress", "http://127.0.0.1:8080/api/version", "http://127.0.0.2:8080/v", "" },
    RedirectTargetCase { "UserNameHidesHost",   "http://127.0.0.1:8080/api/version", "http://127.0.0.1:8080@127.0.0.2:9/v", "" },
    RedirectTargetCase { "File",                "http://127.0.0.1:8080/api/version", "file:///etc/passwd",  "" },
    RedirectTargetCase { "Ftp",                 "http://127.0.0.1:8080/api/version", "ftp://127.0.0.1/v",   "" },
    RedirectTargetCase { "Empty",               "http://127.0.0.1:8080/api/version", "",                    "" }),
    kxtest::caseName<RedirectTargetCase>);

TEST (AutoUpdate, DefaultEndpointIsHttps)
{
    EXPECT_EQ (Checker::getDefaultEndpoint().getScheme(), "https");
    EXPECT_TRUE (Checker::isAcceptableEndpoint (Checker::getDefaultEndpoint()));
}

//==============================================================================
struct EnabledCase
{
    std::string name;
    juce::String value;
    bool enabled;
};

class EnabledSetting  : public ::testing::TestWithParam<EnabledCase> {};

TEST_P (EnabledSetting, ReadsLikeTheStoredFlag)
{
    const auto element = juce::parseXML ("<AUTOUPDATE enabled=\"" + GetParam().value + "\"/>");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (Checker::Settings::fromElement (element.get()).enabled, GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, EnabledSetting, ::testing::Values (
    EnabledCase { "Yes",        "yes",  true },
    EnabledCase { "True",       "True", true },
    EnabledCase { "BlankOne",   " 1",   true },
    EnabledCase { "One",        "1",    true },
    EnabledCase { "No",         "no",   false },
    EnabledCase { "Zero",       "0",    false },
    EnabledCase { "Two",        "2",    false },
    EnabledCase { "Empty",      "",     false }),
    kxtest::caseName<EnabledCase>);

TEST (AutoUpdate, SettingsOfAMissingElementOrAttributesAreOff)
{
    const auto none = Checker::Settings::fromElement (nullptr);
    EXPECT_FALSE (none.enabled);
    EXPECT_EQ (none.frequency, 0);
    EXPECT_EQ (none.timeOfLastUpdate, 0);

    const auto element = juce::parseXML ("<AUTOUPDATE enabled=\"1\" frequency=\" 3days\" timeOfLastUpdate=\"1.765591234567e12\"/>");
    const auto settings = Checker::Settings::fromElement (element.get());
    EXPECT_TRUE (settings.enabled);
    EXPECT_EQ (settings.frequency, 3);
    EXPECT_EQ (settings.timeOfLastUpdate, 1765591234567);

    const auto huge = juce::parseXML ("<AUTOUPDATE frequency=\"99999999999\" timeOfLastUpdate=\"1e300\"/>");
    const auto saturated = Checker::Settings::fromElement (huge.get());
    EXPECT_EQ (saturated.frequency, intMax);
    EXPECT_EQ (saturated.timeOfLastUpdate, int64Max);
}

//==============================================================================
/** Notes each call, in order, and whether it came on the message thread. */
struct RecordingListener  : public Checker::Listener
{
    RecordingListener (std::vector<int>& orderToUse, int idToUse) : order (orderToUse), id (idToUse) {}

    void newVersionAvailable (Checker* checker) override
    {
        ++numCalls;
        order.push_back (id);
        calledOnMessageThread = calledOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        lastChecker = checker;
    }

    std::vector<int>& order;
    const int id;
    int numCalls = 0;
    bool calledOnMessageThread = true;
    Checker* lastChecker = nullptr;
};

// Short polls keep the tests quick; the checker reads the same settings either way.
constexpr int testPollIntervalMs = 10;

// Long enough for thirty polls: without a back-off or a time stamp, thirty requests.
constexpr int quietWindowMs = 300;

class AutoUpdateChecks  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
    }

    void writeConfig (const juce::String& text)
    {
        ASSERT_TRUE (kx::getConfigFile().replaceWithText (text));
    }

    void writeSettings (const juce::String& attributes)
    {
        writeConfig ("<KX_ANALYSER><AUTOUPDATE " + attributes + "/></KX_ANALYSER>");
    }

    static bool hasTimeStamp()
    {
        const auto root = kx::loadConfig();
        const auto* element = root->getChildByName ("AUTOUPDATE");
        return element != nullptr && element->hasAttribute ("timeOfLastUpdate");
    }

    std::unique_ptr<Checker> startChecker()
    {
        auto checker = std::make_unique<Checker> (server.getUrl(), testPollIntervalMs);
        checker->startThread (juce::Thread::Priority::normal);
        return checker;
    }

    /** Delivers messages for a while: what ought not to happen has had its chance. */
    static void keepDelivering (int ms)
    {
        kxtest::dispatchMessagesUntil ([] { return false; }, ms);
    }

    /** With the server set to answer badly: one request goes out, and then nothing
        more within the quiet window (the back-off), no time is stored and no listener
        hears of a version. */
    void expectAFailedRequest()
    {
        writeSettings ("enabled=\"1\" frequency=\"1\"");

        std::vector<int> order;
        RecordingListener listener (order, 1);

        auto checker = startChecker();
        checker->addListener (&listener);

        ASSERT_TRUE (kxtest::dispatchMessagesUntil ([this] { return server.getNumRequests() == 1; }, 20000));
        keepDelivering (quietWindowMs);

        EXPECT_EQ (server.getNumRequests(), 1);
        EXPECT_FALSE (hasTimeStamp());
        EXPECT_EQ (listener.numCalls, 0);
    }

    kxtest::TemporaryHome home;
    kxtest::NoProxy noProxy;
    kxtest::LoopbackHttpServer server;
};

//==============================================================================
TEST_F (AutoUpdateChecks, NewerReplyTellsEachListenerOnceLastAddedFirstAndStoresTheTime)
{
    writeSettings ("enabled=\"1\" frequency=\"1\"");
    server.setReply (200, "<?xml version=\"1.0\"?>\n<PRODUCT version=\"19.10.1\"/>");

    std::vector<int> order;
    RecordingListener first (order, 1), second (order, 2);

    const auto before = juce::Time::currentTimeMillis();
    auto checker = startChecker();
    checker->addListener (&first);
    checker->addListener (&second);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return order.size() == 2 && hasTimeStamp(); }, 20000));
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));
    EXPECT_TRUE (first.calledOnMessageThread);
    EXPECT_TRUE (second.calledOnMessageThread);
    EXPECT_EQ (first.lastChecker, checker.get());

    const auto settings = Checker::Settings::fromElement (kx::loadConfig()->getChildByName ("AUTOUPDATE"));
    EXPECT_GE (settings.timeOfLastUpdate, before);
    EXPECT_LE (settings.timeOfLastUpdate, after);
    EXPECT_TRUE (settings.enabled);
    EXPECT_EQ (settings.frequency, 1);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/version");
    EXPECT_EQ (requests[0].body, "product=kx%20analyser");

    // Answered a moment ago: the next check waits for the interval.
    keepDelivering (quietWindowMs);
    EXPECT_EQ (server.getNumRequests(), 1);
    EXPECT_EQ (first.numCalls, 1);
    EXPECT_EQ (second.numCalls, 1);
}

TEST_F (AutoUpdateChecks, ARemovedListenerHearsNothing)
{
    writeSettings ("enabled=\"1\" frequency=\"1\"");
    server.setReply (200, "<PRODUCT version=\"20.0.0\"/>");

    std::vector<int> order;
    RecordingListener kept (order, 1), removed (order, 2);

    auto checker = startChecker();
    checker->addListener (&kept);
    checker->addListener (&removed);
    checker->removeListener (&removed);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return kept.numCalls == 1; }, 20000));
    EXPECT_EQ (removed.numCalls, 0);
}

TEST_F (AutoUpdateChecks, AReportNotYetDeliveredDiesWithTheChecker)
{
    writeSettings ("enabled=\"1\" frequency=\"1\"");
    server.setReply (200, "<PRODUCT version=\"20.0.0\"/>");

    std::vector<int> order;
    RecordingListener listener (order, 1);

    auto checker = startChecker();
    checker->addListener (&listener);

    // The time stamp is stored after the report is posted; the message loop is not run.
    for (int waited = 0; ! hasTimeStamp(); waited += 5)
    {
        ASSERT_LT (waited, 20000);
        juce::Thread::sleep (5);
    }

    checker.reset();
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (listener.numCalls, 0);
}

//==============================================================================
struct AnswerCase
{
    std::string name;
    juce::String body;
};

class AnswersThatAreNotNewer  : public AutoUpdateChecks,
                                public ::testing::WithParamInterface<AnswerCase> {};

TEST_P (AnswersThatAreNotNewer, StoreTheTimeAndTellNobody)
{
    writeSettings ("enabled=\"1\" frequency=\"2\"");
    server.setReply (200, GetParam().body);

    std::vector<int> order;
    RecordingListener listener (order, 1);

    auto checker = startChecker();
    checker->addListener (&listener);

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([] { return hasTimeStamp(); }, 20000));
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (listener.numCalls, 0);
    EXPECT_EQ (server.getNumRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, AnswersThatAreNotNewer, ::testing::Values (
    AnswerCase { "SameVersion",      "<PRODUCT version=\"19.10.0\"/>" },
    AnswerCase { "OlderVersion",     "<PRODUCT version=\"19.9.9\"/>" },
    AnswerCase { "TwoPartVersion",   "<PRODUCT version=\"19.11\"/>" },
    AnswerCase { "NoVersion",        "<PRODUCT latest=\"20.0.0\"/>" },
    AnswerCase { "NotNumeric",       "<PRODUCT version=\"new\"/>" }),
    kxtest::caseName<AnswerCase>);

//==============================================================================
struct FailureCase
{
    std::string name;
    kxtest::LoopbackHttpServer::Behaviour behaviour;
    int status;
    juce::String body;
};

juce::String makeOversizedReply()
{
    // Well-formed and newer: only its size makes it no answer.
    return "<PRODUCT version=\"20.0.0\">" + juce::String::repeatedString ("x", 70 * 1024) + "</PRODUCT>";
}

class FailedRequests  : public AutoUpdateChecks,
                        public ::testing::WithParamInterface<FailureCase> {};

TEST_P (FailedRequests, StoreNothingAndWaitForTheBackOff)
{
    server.setBehaviour (GetParam().behaviour);
    server.setReply (GetParam().status, GetParam().body);
    expectAFailedRequest();
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, FailedRequests, ::testing::Values (
    FailureCase { "EmptyBody",        kxtest::LoopbackHttpServer::Behaviour::reply,  200, "" },
    FailureCase { "NotXml",           kxtest::LoopbackHttpServer::Behaviour::reply,  200, "version=20.0.0" },
    FailureCase { "ServerError",      kxtest::LoopbackHttpServer::Behaviour::reply,  500, "<PRODUCT version=\"20.0.0\"/>" },
    FailureCase { "HtmlErrorPage",    kxtest::LoopbackHttpServer::Behaviour::reply,  404, "<html><body>Not found</body></html>" },
    FailureCase { "Oversized",        kxtest::LoopbackHttpServer::Behaviour::reply,  200, makeOversizedReply() },
    FailureCase { "DocumentType",     kxtest::LoopbackHttpServer::Behaviour::reply,  200,
                  "<!DOCTYPE PRODUCT [<!ENTITY v \"20.0.0\">]><PRODUCT version=\"20.0.0\"/>" },
    FailureCase { "HungUp",           kxtest::LoopbackHttpServer::Behaviour::hangUp, 200, "" }),
    kxtest::caseName<FailureCase>);

//==============================================================================
struct QuietCase
{
    std::string name;
    std::function<juce::String()> makeConfig;   // called when the test runs: some hold times
};

class NothingSent  : public AutoUpdateChecks,
                     public ::testing::WithParamInterface<QuietCase> {};

TEST_P (NothingSent, WhenNoCheckIsDue)
{
    writeConfig (GetParam().makeConfig());
    const auto before = kx::getConfigFile().loadFileAsString();

    auto checker = startChecker();
    keepDelivering (quietWindowMs);
    checker.reset();

    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_EQ (kx::getConfigFile().loadFileAsString(), before);
}

std::function<juce::String()> fixedText (const char* text)
{
    return [text] { return juce::String (text); };
}

/** The last check ageMs before the moment the test runs. */
std::function<juce::String()> settingsWithAge (juce::int64 ageMs)
{
    return [ageMs]
    {
        return "<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"1\" timeOfLastUpdate=\""
             + juce::String (juce::Time::currentTimeMillis() - ageMs) + "\"/></KX_ANALYSER>";
    };
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, NothingSent, ::testing::Values (
    QuietCase { "Disabled",        fixedText ("<KX_ANALYSER><AUTOUPDATE enabled=\"0\" frequency=\"1\"/></KX_ANALYSER>") },
    QuietCase { "EnabledMissing",  fixedText ("<KX_ANALYSER><AUTOUPDATE frequency=\"1\"/></KX_ANALYSER>") },
    QuietCase { "FrequencyZero",   fixedText ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"0\"/></KX_ANALYSER>") },
    QuietCase { "FrequencyFive",   fixedText ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"5\"/></KX_ANALYSER>") },
    QuietCase { "NoElement",       fixedText ("<KX_ANALYSER/>") },
    QuietCase { "EmptyFile",       fixedText ("") },
    QuietCase { "CheckedRecently", settingsWithAge (30 * 1000) },
    QuietCase { "InTheFuture",     settingsWithAge (-hourMs) }),
    kxtest::caseName<QuietCase>);

//==============================================================================
TEST_F (AutoUpdateChecks, AHangingServerDoesNotHoldUpDestruction)
{
    writeSettings ("enabled=\"1\" frequency=\"1\"");
    server.setBehaviour (kxtest::LoopbackHttpServer::Behaviour::hang);

    auto checker = startChecker();
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([this] { return server.getNumRequests() == 1; }, 20000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsedMs, 5000.0);
    EXPECT_FALSE (hasTimeStamp());
}

TEST_F (AutoUpdateChecks, NeverStartedCheckerSendsNothing)
{
    writeSettings ("enabled=\"1\" frequency=\"1\"");

    {
        Checker checker (server.getUrl(), testPollIntervalMs);
        keepDelivering (quietWindowMs);
        EXPECT_FALSE (checker.isThreadRunning());
    }

    EXPECT_EQ (server.getNumRequests(), 0);
}

//==============================================================================
class HostileReplies  : public AutoUpdateChecks,
                        public ::testing::WithParamInterface<kxtest::HostileText> {};

TEST_P (HostileReplies, AreFailedRequests)
{
    server.setRawReply (200, GetParam().bytes);
    expectAFailedRequest();
}

// Each would announce a newer version if it were read carelessly.
INSTANTIATE_TEST_SUITE_P (AutoUpdate, HostileReplies,
                          ::testing::ValuesIn (kxtest::makeHostileTexts ("PRODUCT", "version=\"20.0.0\"")),
                          kxtest::caseName<kxtest::HostileText>);

//==============================================================================
class HostileConfigs  : public AutoUpdateChecks,
                        public ::testing::WithParamInterface<kxtest::HostileText> {};

TEST_P (HostileConfigs, SendNothingAndStayAsTheyAre)
{
    const auto& text = GetParam().bytes;
    const auto file = kx::getConfigFile();
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    auto checker = startChecker();
    keepDelivering (quietWindowMs);
    checker.reset();

    EXPECT_EQ (server.getNumRequests(), 0);

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, juce::MemoryBlock (text.data(), text.size()));
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, HostileConfigs,
                          ::testing::ValuesIn (kxtest::makeHostileTexts ("KX_ANALYSER")),
                          kxtest::caseName<kxtest::HostileText>);

//==============================================================================
/** Counts the times the configuration file is opened, through inotify: a reader that
    does not open the file has not read it.
*/
class ConfigOpenCounter
{
public:
    ConfigOpenCounter()
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        const auto file = kx::getConfigFile();
        fileName = file.getFileName().toStdString();

        if (fd >= 0)
            ::inotify_add_watch (fd, file.getParentDirectory().getFullPathName().toRawUTF8(), IN_OPEN);
    }

    ~ConfigOpenCounter()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isWatching() const noexcept    { return fd >= 0; }

    /** The opens since the last call. */
    int takeCount()
    {
        int count = 0;
        alignas (inotify_event) char buffer[4096];

        for (;;)
        {
            const auto numRead = ::read (fd, buffer, sizeof (buffer));

            if (numRead <= 0)
                return count;

            for (ssize_t i = 0; i < numRead;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + i);

                if (event->len > 0 && fileName == event->name)
                    ++count;

                i += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

private:
    const int fd;
    std::string fileName;
};

TEST_F (AutoUpdateChecks, TheConfigurationIsReadOnlyWhenItChanged)
{
    // Checks off: the checker only reads its settings, thirty times in a quiet window.
    writeSettings ("enabled=\"0\" frequency=\"1\"");
    ConfigOpenCounter opens;
    ASSERT_TRUE (opens.isWatching());

    auto checker = startChecker();

    // A file changed a moment ago is read at every poll (its clock may not show the
    // next change); after that, not again until it changes.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([] { return ! kx::stampConfigFile().isRecent; }, 20000));
    keepDelivering (50);
    opens.takeCount();

    keepDelivering (quietWindowMs);
    EXPECT_EQ (opens.takeCount(), 0);

    // A change is seen at once.
    writeSettings ("enabled=\"1\" frequency=\"1\"");
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([this] { return server.getNumRequests() == 1; }, 20000));
    EXPECT_GT (opens.takeCount(), 0);
}

//==============================================================================
struct RedirectCase
{
    std::string name;
    int status;
    int numHops;            // redirects before the path that answers
    juce::String location;  // {here}, {elsewhere}: the two servers' origins; {next}: the next hop's path
    bool answered;
    int requestsHere;       // requests the first server receives
    juce::String finalMethod;
};

class Redirects  : public AutoUpdateChecks,
                   public ::testing::WithParamInterface<RedirectCase> {};

TEST_P (Redirects, AreFollowedOnlyWhereTheCheckerWouldGoItself)
{
    const auto& c = GetParam();

    // Another host, as far as the checker can tell: it answers anything, and newer.
    kxtest::LoopbackHttpServer elsewhere ("127.0.0.2");
    ASSERT_TRUE (elsewhere.isListening());
    elsewhere.setReply (200, "<PRODUCT version=\"20.0.0\"/>");

    const auto hopPath = [] (int hop) { return hop == 0 ? juce::String ("/version") : "/hop" + juce::String (hop); };

    for (int hop = 0; hop < c.numHops; ++hop)
    {
        const auto location = c.location.replace ("{here}", server.getOrigin())
                                        .replace ("{elsewhere}", elsewhere.getOrigin())
                                        .replace ("{elsewhereAuthority}", elsewhere.getOrigin().fromFirstOccurrenceOf ("//", false, false))
                                        .replace ("{next}", hopPath (hop + 1));
        server.addRedirect (hopPath (hop), c.status, location);
    }

    server.setReply (200, "<PRODUCT version=\"20.0.0\"/>");
    writeSettings ("enabled=\"1\" frequency=\"1\"");

    std::vector<int> order;
    RecordingListener listener (order, 1);
    auto checker = startChecker();
    checker->addListener (&listener);

    if (c.answered)
    {
        ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return listener.numCalls == 1 && hasTimeStamp(); }, 20000));
    }
    else
    {
        ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return server.getNumRequests() == c.requestsHere; }, 20000));
        keepDelivering (quietWindowMs);
        EXPECT_FALSE (hasTimeStamp());
        EXPECT_EQ (listener.numCalls, 0);
    }

    // No request went anywhere else, and a failure waits for its back-off.
    EXPECT_EQ (elsewhere.getNumRequests(), 0);

    const auto requests = server.getRequests();
    ASSERT_EQ ((int) requests.size(), c.requestsHere);

    if (c.answered)
    {
        EXPECT_EQ (requests.back().path, hopPath (c.numHops));
        EXPECT_EQ (requests.back().method, c.finalMethod);
        EXPECT_EQ (requests.back().body, c.finalMethod == "POST" ? "product=kx%20analyser" : "");
    }
}

INSTANTIATE_TEST_SUITE_P (AutoUpdate, Redirects, ::testing::Values (
    RedirectCase { "OneRelativeFound",         302, 1, "{next}",                     true,  2, "GET" },
    RedirectCase { "FiveTemporaryKeepThePost", 307, 5, "{here}{next}",               true,  6, "POST" },
    RedirectCase { "FivePermanentRelative",    308, 5, "{next}",                     true,  6, "POST" },
    RedirectCase { "SeeOtherFetches",          303, 1, "{here}{next}",               true,  2, "GET" },
    RedirectCase { "SixAreTooMany",            302, 6, "{next}",                     false, 6, "" },
    RedirectCase { "ToAnotherHostOverHttp",    302, 1, "{elsewhere}{next}",          false, 1, "" },
    RedirectCase { "SchemeRelativeElsewhere",  307, 1, "//{elsewhereAuthority}{next}", false, 1, "" },
    RedirectCase { "UserNameHidesAnotherHost", 307, 1, "{here}@{elsewhereAuthority}{next}", false, 1, "" },
    RedirectCase { "ToAFile",                  302, 1, "file:///etc/passwd",         false, 1, "" },
    RedirectCase { "WithoutLocation",          302, 1, "",                           false, 1, "" }),
    kxtest::caseName<RedirectCase>);

} // namespace
