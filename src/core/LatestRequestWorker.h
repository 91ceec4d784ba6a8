#pragma once

#include <functional>
#include <juce_events/juce_events.h>
#include <optional>

/** Answers requests on a thread of its own, where only the newest one counts: each request
    replaces the one waiting, an answer under way is finished, and only the answer to the newest
    request is delivered. For work that reads a disk that may spin up or has just gone away
    (plans, details of a device's songs) while the user keeps changing what is asked.

    Threads: request(), forget(), isBusy(), the constructor and the destructor run on the message
    thread, and so does `deliver`. `work` runs on the worker thread named at construction and
    must not touch a component. Shared with the worker: the waiting request, the finished answer
    and the generation numbers, under `lock`. The destructor waits for an answer under way. */
template <typename Request, typename Answer>
class LatestRequestWorker final : private juce::Thread, private juce::AsyncUpdater
{
public:
    using Work = std::function<Answer (const Request&)>;
    using Deliver = std::function<void (Answer)>;

    LatestRequestWorker (const juce::String& nameOfThread, Work workToDo, Deliver deliverAnswer)
        : juce::Thread (nameOfThread), work (std::move (workToDo)),
          deliver (std::move (deliverAnswer))
    {}

    ~LatestRequestWorker() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (10000);
        cancelPendingUpdate();
    }

    /** Answers this request soon; a request still waiting is dropped. */
    void request (Request newRequest)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        {
            const juce::ScopedLock sl (lock);
            waiting = std::move (newRequest);
            ++requested;
        }
        if (! isThreadRunning())
            startThread (juce::Thread::Priority::normal);
        wake.signal();
    }

    /** Drops the waiting request and any answer not delivered yet. */
    void forget()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const juce::ScopedLock sl (lock);
        waiting.reset();
        ++requested;
        answered = requested;
        answer.reset();
    }

    /** True from a request until its answer has been delivered. */
    bool isBusy() const
    {
        const juce::ScopedLock sl (lock);
        return answered != requested || answer.has_value();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::optional<Request> next;
            int generation = 0;
            {
                const juce::ScopedLock sl (lock);
                next.swap (waiting);
                generation = requested;
            }
            if (! next.has_value())
            {
                wake.wait (-1);
                continue;
            }
            auto result = work (*next);
            {
                const juce::ScopedLock sl (lock);
                if (generation != requested)
                    continue; // a newer request waits, or the asker forgot this one
                answer = std::move (result);
                answered = generation;
            }
            triggerAsyncUpdate();
        }
    }

    void handleAsyncUpdate() override
    {
        std::optional<Answer> ready;
        {
            const juce::ScopedLock sl (lock);
            if (answered != requested)
                return; // a newer request is on its way; its answer will come
            ready.swap (answer);
        }
        if (ready.has_value())
            deliver (std::move (*ready));
    }

    const Work work;
    const Deliver deliver;
    mutable juce::CriticalSection lock;
    std::optional<Request> waiting;  // guarded by lock
    std::optional<Answer> answer;    // guarded by lock
    int requested = 0, answered = 0; // guarded by lock
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (LatestRequestWorker)
};
