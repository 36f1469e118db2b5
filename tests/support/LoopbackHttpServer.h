#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kxtest
{

/**
    A small HTTP server on 127.0.0.1 (or another address of this machine, such as
    127.0.0.2, which stands for a host other than this one in tests) at a port the
    system picks, answering every request in the way the test chose, on a thread of its
    own. It records each request (method, path and body) before answering. Tests never
    reach outside the machine: create a NoProxy too, so that a proxy set in the
    environment is not asked instead.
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

    explicit LoopbackHttpServer (const juce::String& addressToUse = "127.0.0.1");
    ~LoopbackHttpServer() override;

    /** False when no port could be opened. */
    bool isListening() const noexcept             { return listening; }

    /** http://<address>:<port> */
    juce::String getOrigin() const;

    /** http://<address>:<port>/version */
    juce::URL getUrl() const;

    void setReply (int status, const juce::String& body);

    /** A reply whose body is these bytes, as they are (not necessarily UTF-8). */
    void setRawReply (int status, const std::string& bytes);
    void setBehaviour (Behaviour);

    /** Requests for path (without its query) are answered with the status and a Location
        header holding location, whatever the reply chosen for other paths.
    */
    void addRedirect (const juce::String& path, int status, const juce::String& location);

    int getNumRequests() const;
    std::vector<Request> getRequests() const;

private:
    void run() override;
    void serve (std::unique_ptr<juce::StreamingSocket> connection);
    bool readRequest (juce::StreamingSocket& connection, Request& request);

    struct Redirect
    {
        juce::String path;
        int status;
        juce::String location;
    };

    const juce::String address;
    juce::StreamingSocket listener;
    bool listening = false;

    juce::CriticalSection lock;
    int status = 200;
    std::string body;
    Behaviour behaviour = Behaviour::reply;
    std::vector<Request> requests;
    std::vector<Redirect> redirects;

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
