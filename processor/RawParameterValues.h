#pragma once

#include <atomic>

// Readers of the cached raw parameter values. A missing parameter reads as its default;
// the loads are sequentially consistent, so a value stored inside a state restore's
// bracket is ordered against the bracket's sequence increments.
inline float rawValueOr (const std::atomic<float>* parameter, float valueWhenMissing) noexcept
{
    return parameter != nullptr ? parameter->load() : valueWhenMissing;
}

// Switches count as on at 0.5 or above; a missing switch is off.
inline bool isSwitchOn (const std::atomic<float>* parameter) noexcept { return rawValueOr (parameter, 0.0f) >= 0.5f; }
