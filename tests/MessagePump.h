#pragma once

#include <functional>
#include <juce_events/juce_events.h>
#include <memory>

/** Runs the message loop for tests whose listeners and timers are called on the message thread. */
namespace MessagePump
{
/** Pumps the message loop until the condition holds or the (generous) limit passes. */
inline bool pumpUntil (std::function<bool()> condition, int limitMs = 5000)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Pumps until every message posted so far has been handled, and what those posted in turn, a
    few rounds deep: a marker posted behind them runs last. Unlike a fixed pump, a loaded machine
    cannot cut it short. */
inline bool settle (int rounds = 3)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        if (! pumpUntil ([reached] { return *reached; }))
            return false;
    }
    return true;
}
} // namespace MessagePump
