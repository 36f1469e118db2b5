#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kxtest
{

/**
    A small HTTP server on 127.0.0.1 at a port the system picks, answering every request
    in the way the test chose, on a thread of its own. It records each request (method,
    path and body) before answering. Tests never reach outside the machine: create a
    NoProxy too, so that a proxy set in the environment is not asked instead.
*/
class LoopbackHttpServer  : private juce::Thread
{
public:
    enum class Behaviour
    {
        reply,      /**< answer with the chosen status and body */
        hang,       /**< read the request, then never answer and keep the connection open */
        hangUp      /**< read the request, then close the connection without an answer */
    };

    struct Request
    {
        juce::String method, path, body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    /** False when no port could be opened. */
    bool isListening() const noexcept             { return listening; }

    /** http://127.0.0.1:<port>/version */
    juce::URL getUrl() const;

    void setReply (int status, const juce::String& body);
    void setBehaviour (Behaviour);

    int getNumRequests() const;
    std::vector<Request> getRequests() const;

private:
    void run() override;
    void serve (std::unique_ptr<juce::StreamingSocket> connection);
    bool readRequest (juce::StreamingSocket& connection, Request& request);

    juce::StreamingSocket listener;
    bool listening = false;

    juce::CriticalSection lock;
    int status = 200;
    juce::String body;
    Behaviour behaviour = Behaviour::reply;
    std::vector<Request> requests;

    std::vector<std::unique_ptr<juce::StreamingSocket>> heldConnections;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};

/** Sets NO_PROXY and no_proxy to "*" for its lifetime, restoring them afterwards. */
class NoProxy
{
public:
    NoProxy();
    ~NoProxy();

private:
    struct Saved { const char* name; bool wasSet; std::string value; };
    std::vector<Saved> saved;

    JUCE_DECLARE_NON_COPYABLE (NoProxy)
};

} // namespace kxtest
