#pragma once

#include <functional>
#include <juce_events/juce_events.h>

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
} // namespace MessagePump
