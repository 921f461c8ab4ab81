#pragma once

#include "engine/LaneMath.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>

// Small helpers shared by the engine's source files. Header-only and free of
// state so that every stage uses exactly the same coefficient forms.
namespace korvalent::dspmath
{
constexpr double pi = 3.14159265358979323846;

// std::min (std::max (x, lo), hi), without a branch.
inline double clampValue (double x, double lo, double hi) noexcept { return minOf (maxOf (x, lo), hi); }

// x limited to [0, 1].
inline double clip (double x) noexcept { return clampValue (x, 0.0, 1.0); }

// Smoothstep x x (3 - 2x); callers pass values already in [0, 1].
inline double smoothStep (double x) noexcept { return x * x * (3.0 - 2.0 * x); }

// Divisor guard used throughout: keeps every ratio finite.
inline double safeDivisor (double x) noexcept { return clampValue (x, 1.0e-9, 1.0e9); }

// One-pole coefficient for a time constant of t seconds at rate fs.
inline double timeConstantCoefficient (double seconds, double sampleRate) noexcept
{
    return clampValue (1.0 - std::exp (-1.0 / (seconds * sampleRate)), 1.0e-9, 1.0);
}

// One-pole coefficient for a corner of F Hz at rate fs, limited to cap.
inline double cornerCoefficient (double cornerHz, double cap, double sampleRate) noexcept
{
    const double f = std::min (0.45 * sampleRate, cornerHz);
    return clampValue (1.0 - std::exp (-2.0 * pi * f / sampleRate), 0.0, cap);
}

// g of a first-order topology-preserving shelf section at F Hz (kept to 20..0.45 fs).
inline double audioShelfCoefficient (double frequencyHz, double sampleRate) noexcept
{
    const double t = tanOf (pi * clampValue (frequencyHz, 20.0, 0.45 * sampleRate) / sampleRate);
    return clip (t / safeDivisor (1.0 + t));
}
// g = tan(pi F / fs) and h = 1 / (1 + g (g + k)) of a two-pole state-variable section at
// F Hz. The caller keeps F inside 20 Hz..0.45 fs, where g lies in (0, 6.32) and the divisor
// in (1, 50), so no divisor guard is needed.
inline void stateVariableDesign (double cutoffHz, double k, double sampleRate, double& g, double& h) noexcept
{
    g = tanOf (pi * cutoffHz / sampleRate);
    h = 1.0 / (1.0 + g * (g + k));
}
} // namespace korvalent::dspmath
