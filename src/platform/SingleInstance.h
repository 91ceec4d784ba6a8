#pragma once

#include <functional>
#include <juce_events/juce_events.h>
#include <memory>

/** Keeps the program to one instance per user: the first one listens on a Unix domain socket,
    a later one hands its message (the project file it was given, or nothing) to it and ends.

    The socket lives in a folder only the user can enter ($XDG_RUNTIME_DIR/plexa2, else
    plexa2 in the user's cache folder, made with mode 0700); an existing folder or socket is
    trusted only when the user owns it and nobody else may use it. A socket nobody listens on
    is left over from a program that crashed and is replaced. Claiming is done under a lock file
    of that folder, so two programs starting at once cannot both become the first.

    One connection carries one message of at most maxMessageBytes bytes of UTF-8 without NUL,
    then the sender closes its side; anything longer, or not text, is dropped. The receiver
    answers one byte once the message is taken, so the sender knows it arrived.

    Threads: claim(), the destructor and the message callback run on the message thread (the
    callback is posted there with MessageManager::callAsync and dropped when this has gone). The
    listener thread only accepts connections and reads them; it shares the socket and
    threadShouldExit() with the message thread, nothing else. */
class SingleInstance final : private juce::Thread
{
public:
    static constexpr int maxMessageBytes = 4096;
    static constexpr const char* socketName = "instance.sock";

    enum class Role
    {
        first,      // this program listens now; later ones hand over to it
        handedOver, // a running program took the message: this one should end
        alone       // the folder or the socket could not be trusted or made: run without
    };

    /** The folder of the socket: $XDG_RUNTIME_DIR/plexa2 when that variable names an absolute
        path, else plexa2 in the user's cache folder ($XDG_CACHE_HOME or ~/.cache). */
    static juce::File getDefaultFolder();

    /** onMessage is called on the message thread with each message another instance sends. */
    SingleInstance (const juce::File& folder, std::function<void (const juce::String&)> onMessage);
    /** Stops listening and removes the socket when this instance made it. */
    ~SingleInstance() override;

    /** Hands the message to a running instance (empty when it is longer than maxMessageBytes),
        or becomes the first one. */
    Role claim (const juce::String& message);

    /** Why claim() answered alone (for the log); empty otherwise. */
    juce::String getProblem() const { return problem; }

    /** True when the folder exists as a real folder (not a link) owned by this user and closed
        to everybody else; a missing folder is made so. */
    static bool makeOrCheckPrivateFolder (const juce::File& folder, juce::String& whyNot);

private:
    struct Delivery;
    enum class Sent
    {
        delivered,
        nobodyListens, // no socket, or one left behind: it may be replaced
        notTaken       // a listener that did not answer, or the message was too long
    };

    void run() override;
    Sent sendTo (const juce::String& message);
    bool listen (juce::String& whyNot);
    void receiveFrom (int connection);
    void stopListening();

    juce::File folder, socketFile;
    std::shared_ptr<Delivery> delivery;
    int listenFd = -1;
    juce::uint64 boundInode = 0;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
