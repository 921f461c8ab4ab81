#pragma once

// The filter sections every band runs, written once for a scalar or for lanes (T is
// double, Stereo or Quad): the core bands, the audition copies and the adaptive low-pass
// run these same designs on their own states. Each routine advances its states in place.

#include "engine/Lanes.h"

namespace korvalent
{
// Two first-order topology-preserving low-shelf sections in series with the same g and
// gain factor a (each gives half the shelf's dB); returns the shelved signal.
template <typename T>
inline T lowShelfPair (T x, T g, T a, T& s1, T& s2) noexcept
{
    T v = (x - s1) * g;
    T lp = v + s1;
    s1 += 2.0 * v;
    const T y1 = x + (a - 1.0) * lp;

    v = (y1 - s2) * g;
    lp = v + s2;
    s2 += 2.0 * v;
    return y1 + (a - 1.0) * lp;
}

// Two first-order high-shelf sections in series.
template <typename T>
inline T highShelfPair (T x, T g, T a, T& s1, T& s2) noexcept
{
    T v = (x - s1) * g;
    T lp = s1 + v;
    s1 += 2.0 * v;
    const T y1 = x + (a - 1.0) * (x - lp);

    v = (y1 - s2) * g;
    lp = s2 + v;
    s2 += 2.0 * v;
    return y1 + (a - 1.0) * (y1 - lp);
}

// One step of the two-pole topology-preserving state-variable section with h = 1 / (1 +
// g (g + k)); gives the band-pass (gain 1/k at the centre) and low-pass outputs.
template <typename T>
inline void stateVariableStep (T x, T g, T h, T& s1, T& s2, T& band, T& low) noexcept
{
    band = h * s1 + g * h * (x - s2);
    low = s2 + g * band;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
}

// Band-pass output of a state-variable bell section.
template <typename T>
inline T bellBandPass (T x, T g, T h, T& s1, T& s2) noexcept
{
    T band, low;
    stateVariableStep (x, g, h, s1, s2, band, low);
    return band;
}

// High-pass output of a state-variable section.
template <typename T>
inline T stateVariableHighPass (T x, T g, T k, T h, T& s1, T& s2) noexcept
{
    T band, low;
    stateVariableStep (x, g, h, s1, s2, band, low);
    return x - k * band - low;
}

// Low-pass output of a state-variable section.
template <typename T>
inline T stateVariableLowPass (T x, T g, T h, T& s1, T& s2) noexcept
{
    T band, low;
    stateVariableStep (x, g, h, s1, s2, band, low);
    return low;
}

// Transposed direct form II biquad, a0 = 1.
template <typename T>
inline T biquadTdf2 (T x, T b0, T b1, T b2, T a1, T a2, T& z1, T& z2) noexcept
{
    const T y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}
} // namespace korvalent
