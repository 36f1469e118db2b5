/*
 * Runs a small HTTP responder on a background thread that handles one connection at a time. The
 * constructor binds a port the system picks and starts the thread only if that worked. run polls
 * the listening socket and passes each accepted connection to serve, which reads a full request
 * with readRequest, records it, then answers, hangs or hangs up. Tests set replies and read
 * recorded requests from their own thread, so every field they share with serve is guarded by
 * lock. Only the server thread touches heldConnections.
 */
#include "LoopbackHttpServer.h"

#include <cstdlib>

namespace kxtest
{

LoopbackHttpServer::LoopbackHttpServer (const juce::String& addressToUse)
    : juce::Thread ("Loopback HTTP server"),
      address (addressToUse)
{
    // Port 0 makes the system choose a free port, which getBoundPort reports later. If binding
    // fails the thread never starts and isListening stays false.
    listening = listener.createListener (0, address);

    if (listening)
        startThread (juce::Thread::Priority::normal);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread is told to exit first so the loops in run and readRequest stop. Closing the
    // listener then ends any wait on it before the thread is joined.
    signalThreadShouldExit();
    listener.close();
    stopThread (10000);
}

juce::String LoopbackHttpServer::getOrigin() const
{
    return "http://" + address + ":" + juce::String (listener.getBoundPort());
}

juce::URL LoopbackHttpServer::getUrl() const
{
    return juce::URL (getOrigin() + "/version");
}

void LoopbackHttpServer::addRedirect (const juce::String& path, int redirectStatus, const juce::String& location)
{
    const juce::ScopedLock sl (lock);
    redirects.push_back ({ path, redirectStatus, location });
}

void LoopbackHttpServer::setReply (int newStatus, const juce::String& newBody)
{
    setRawReply (newStatus, newBody.toStdString());
}

void LoopbackHttpServer::setRawReply (int newStatus, const std::string& bytes)
{
    const juce::ScopedLock sl (lock);
    status = newStatus;
    body = bytes;
}

void LoopbackHttpServer::setBehaviour (Behaviour newBehaviour)
{
    const juce::ScopedLock sl (lock);
    behaviour = newBehaviour;
}

int LoopbackHttpServer::getNumRequests() const
{
    const juce::ScopedLock sl (lock);
    return (int) requests.size();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

//==============================================================================
void LoopbackHttpServer::run()
{
    while (! threadShouldExit())
    {
        // The 20 ms wait keeps the loop checking threadShouldExit. Any result other than 1,
        // timeout or error, goes back round.
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        // Connections are served on this thread one after another, so a slow client delays the
        // next one.
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
            serve (std::move (connection));
    }

    // Connections kept by Behaviour::hang close only here, when the thread stops.
    heldConnections.clear();
}

void LoopbackHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
{
    Request request;

    // An incomplete request is neither recorded nor answered. The connection closes when the
    // pointer goes out of scope.
    if (! readRequest (*connection, request))
        return;

    int replyStatus;
    std::string replyBody;
    juce::String replyLocation;
    Behaviour replyBehaviour;

    {
        // The reply settings are copied under the lock, so a setter called meanwhile affects only
        // later requests, and the write below runs without holding the lock.
        const juce::ScopedLock sl (lock);
        requests.push_back (request);
        replyStatus = status;
        replyBody = body;
        replyBehaviour = behaviour;

        // The query is cut off, so "/version?x=1" matches a redirect for "/version". The first
        // match wins, and it overrides hang and hangUp.
        const auto path = request.path.upToFirstOccurrenceOf ("?", false, false);

        for (const auto& redirect : redirects)
        {
            if (redirect.path == path)
            {
                replyBehaviour = Behaviour::reply;
                replyStatus = redirect.status;
                replyLocation = redirect.location;
                replyBody = {};
                break;
            }
        }
    }

    if (replyBehaviour == Behaviour::hang)
    {
        heldConnections.push_back (std::move (connection));
        return;
    }

    // Returning destroys the connection, which closes it with nothing sent.
    if (replyBehaviour == Behaviour::hangUp)
        return;

    const auto& bodyBytes = replyBody;

    // JUCE's curl reader drops the first header line along with the status line: keep
    // Location away from it, as real servers do.
    juce::String head;
    head << "HTTP/1.1 " << replyStatus << " Test\r\n"
         << "Content-Type: text/xml\r\n"
         << "Content-Length: " << (int) bodyBytes.size() << "\r\n";

    if (replyLocation.isNotEmpty())
        head << "Location: " << replyLocation << "\r\n";

    head << "Connection: close\r\n\r\n";

    const auto reply = head.toStdString() + bodyBytes;
    connection->write (reply.data(), (int) reply.size());
}

bool LoopbackHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    std::string received;
    size_t headerEnd = std::string::npos;
    int contentLength = 0;

    // idle counts only 10 ms waits with nothing to read and is never reset, so the loop gives up
    // after about 5 s of silence in total.
    for (int idle = 0; idle < 500 && ! threadShouldExit();)
    {
        // The request is complete once it holds the headers, the four bytes of the blank line and
        // Content-Length body bytes. For example, headerEnd 100 and length 12 need 116 bytes.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + (size_t) contentLength)
            break;

        if (connection.waitUntilReady (true, 10) != 1)
        {
            ++idle;
            continue;
        }

        char buffer[4096];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);

        // 0 means the peer closed the connection and a negative value means an error. Either drops
        // the request.
        if (numRead <= 0)
            return false;

        received.append (buffer, (size_t) numRead);

        // The blank line is looked for only until it is found. Without a Content-Length header the
        // body length stays 0.
        if (headerEnd == std::string::npos && (headerEnd = received.find ("\r\n\r\n")) != std::string::npos)
        {
            const auto headers = juce::StringArray::fromLines (juce::String (received.substr (0, headerEnd)));

            for (auto& line : headers)
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        }
    }

    if (headerEnd == std::string::npos || received.size() < headerEnd + 4 + (size_t) contentLength)
        return false;

    // A request line such as "GET /version HTTP/1.1" splits on spaces into method "GET" and path
    // "/version".
    const auto requestLine = juce::StringArray::fromTokens (juce::String (received.substr (0, received.find ("\r\n"))), " ", "");
    request.method = requestLine[0];
    request.path = requestLine[1];
    request.body = juce::String (received.substr (headerEnd + 4, (size_t) contentLength));
    return true;
}

//==============================================================================
NoProxy::NoProxy()
{
    // Records whether each variable existed and its old value, then sets "*", which curl takes as
    // bypassing any proxy for every host.
    for (auto* name : { "NO_PROXY", "no_proxy" })
    {
        const auto* value = std::getenv (name);
        saved.push_back ({ name, value != nullptr, value != nullptr ? value : "" });
        ::setenv (name, "*", 1);
    }
}

NoProxy::~NoProxy()
{
    for (auto& variable : saved)
    {
        // A variable that was absent before is removed again rather than left empty.
        if (variable.wasSet)
            ::setenv (variable.name, variable.value.c_str(), 1);
        else
            ::unsetenv (variable.name);
    }
}

} // namespace kxtest
