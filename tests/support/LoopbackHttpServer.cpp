#include "LoopbackHttpServer.h"

#include <cstdlib>

namespace kxtest
{

LoopbackHttpServer::LoopbackHttpServer()
    : juce::Thread ("Loopback HTTP server")
{
    listening = listener.createListener (0, "127.0.0.1");

    if (listening)
        startThread (juce::Thread::Priority::normal);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    signalThreadShouldExit();
    listener.close();
    stopThread (10000);
}

juce::URL LoopbackHttpServer::getUrl() const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/version");
}

void LoopbackHttpServer::setReply (int newStatus, const juce::String& newBody)
{
    const juce::ScopedLock sl (lock);
    status = newStatus;
    body = newBody;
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
        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
            serve (std::move (connection));
    }

    heldConnections.clear();
}

void LoopbackHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
{
    Request request;

    if (! readRequest (*connection, request))
        return;

    int replyStatus;
    juce::String replyBody;
    Behaviour replyBehaviour;

    {
        const juce::ScopedLock sl (lock);
        requests.push_back (request);
        replyStatus = status;
        replyBody = body;
        replyBehaviour = behaviour;
    }

    if (replyBehaviour == Behaviour::hang)
    {
        heldConnections.push_back (std::move (connection));
        return;
    }

    if (replyBehaviour == Behaviour::hangUp)
        return;

    const auto bodyBytes = replyBody.toStdString();
    juce::String head;
    head << "HTTP/1.1 " << replyStatus << " Test\r\n"
         << "Content-Type: text/xml\r\n"
         << "Content-Length: " << (int) bodyBytes.size() << "\r\n"
         << "Connection: close\r\n\r\n";

    const auto reply = head.toStdString() + bodyBytes;
    connection->write (reply.data(), (int) reply.size());
}

bool LoopbackHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    std::string received;
    size_t headerEnd = std::string::npos;
    int contentLength = 0;

    for (int idle = 0; idle < 500 && ! threadShouldExit();)
    {
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + (size_t) contentLength)
            break;

        if (connection.waitUntilReady (true, 10) != 1)
        {
            ++idle;
            continue;
        }

        char buffer[4096];
        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);

        if (numRead <= 0)
            return false;

        received.append (buffer, (size_t) numRead);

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

    const auto requestLine = juce::StringArray::fromTokens (juce::String (received.substr (0, received.find ("\r\n"))), " ", "");
    request.method = requestLine[0];
    request.path = requestLine[1];
    request.body = juce::String (received.substr (headerEnd + 4, (size_t) contentLength));
    return true;
}

//==============================================================================
NoProxy::NoProxy()
{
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
        if (variable.wasSet)
            ::setenv (variable.name, variable.value.c_str(), 1);
        else
            ::unsetenv (variable.name);
    }
}

} // namespace kxtest
