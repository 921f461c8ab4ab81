#pragma once

#include <atomic>
#include <cmath>

// Readers of the cached raw parameter values. A missing parameter reads as its default;
// the loads are sequentially consistent, so a value stored inside a state restore's
// bracket is ordered against the bracket's sequence increments.
inline float rawValueOr (const std::atomic<float>* parameter, float valueWhenMissing) noexcept
{
    return parameter != nullptr ? parameter->load() : valueWhenMissing;
}

// The value the engine takes: a missing parameter, or a non-finite value (a VST3 host can
// send NaN inside process()), reads as the parameter's default, so nothing non-finite ever
// reaches a target or a smoothed control.
inline float finiteRawValueOr (const std::atomic<float>* parameter, float defaultValue) noexcept
{
    const float value = rawValueOr (parameter, defaultValue);
    return std::isfinite (value) ? value : defaultValue;
}

// Switches count as on at 0.5 or above; a missing switch is off.
inline bool isSwitchOn (const std::atomic<float>* parameter) noexcept { return rawValueOr (parameter, 0.0f) >= 0.5f; }
