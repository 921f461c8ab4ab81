#pragma once

// SIMD lanes for the engine's parallel work: left and right as the two lanes of a
// `Stereo`, up to four parallel banks (bands, candidates, sections) in a `Quad`. Each lane
// computes exactly what the scalar code computes, operation for operation: no reordering,
// no reciprocal for a division, no fused multiply-add, so a stage written in lanes gives
// the same bits as its scalar form. The instruction set (SSE2, or AVX2 inside the
// engine's AVX2 loop) is that of the function the lanes are inlined into; states stay plain
// arrays in memory, stored lane by lane, and are loaded into lanes by the stages.

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace korvalent
{
#if defined(__GNUC__)
// Every lane routine is inline: the calling convention of a 32-byte vector outside AVX code
// (which GCC warns about) never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

using Stereo = double __attribute__ ((vector_size (16)));
using Quad = double __attribute__ ((vector_size (32)));
using StereoMask = long long __attribute__ ((vector_size (16)));
using QuadMask = long long __attribute__ ((vector_size (32)));
#else
#error "The engine's lanes need GCC or Clang vector extensions."
#endif

template <typename V>
struct LaneTraits;

template <>
struct LaneTraits<Stereo>
{
    using Mask = StereoMask;
    static constexpr int size = 2;
};

template <>
struct LaneTraits<Quad>
{
    using Mask = QuadMask;
    static constexpr int size = 4;
};

template <typename V>
using MaskOf = typename LaneTraits<V>::Mask;

//==============================================================================
// Construction, loads and stores (unaligned: states are plain double arrays).

inline Stereo splat2 (double x) noexcept { return Stereo { x, x }; }
inline Quad splat4 (double x) noexcept { return Quad { x, x, x, x }; }

template <typename V>
inline V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline void store (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

//==============================================================================
// Element-wise helpers with the exact semantics of their scalar forms; the double
// overloads let one filter routine serve scalars and lanes alike.

// a where the mask is set, else b.
template <typename V>
inline V select (MaskOf<V> mask, V a, V b) noexcept
{
    return (V) ((mask & (MaskOf<V>) a) | (~mask & (MaskOf<V>) b));
}

inline double select (bool condition, double a, double b) noexcept { return condition ? a : b; }

// std::min and std::max: min (a, b) = b < a ? b : a, max (a, b) = a < b ? b : a.
template <typename V>
inline V minOf (V a, V b) noexcept
{
    return select<V> (b < a, b, a);
}

template <typename V>
inline V maxOf (V a, V b) noexcept
{
    return select<V> (a < b, b, a);
}

inline double minOf (double a, double b) noexcept { return b < a ? b : a; }
inline double maxOf (double a, double b) noexcept { return a < b ? b : a; }

template <typename V>
inline V clampOf (V x, V low, V high) noexcept
{
    return minOf (maxOf (x, low), high);
}

template <typename V>
inline V absOf (V x) noexcept
{
    // Clears the sign bit, as fabs does; -V {} is a vector of -0.0.
    return (V) ((MaskOf<V>) x & ~(MaskOf<V>) (-V {}));
}

inline double absOf (double x) noexcept { return std::abs (x); }

inline Stereo sqrtOf (Stereo x) noexcept { return _mm_sqrt_pd (x); }

// Four scalar square roots that the compiler packs into one instruction where the
// instruction set has it (the unit is compiled without errno for math functions).
inline Quad sqrtOf (Quad x) noexcept
{
    return Quad { __builtin_sqrt (x[0]), __builtin_sqrt (x[1]), __builtin_sqrt (x[2]), __builtin_sqrt (x[3]) };
}

inline double sqrtOf (double x) noexcept { return std::sqrt (x); }

// Lane-wise x > y as a mask, x > y for scalars.
template <typename V>
inline MaskOf<V> above (V x, V y) noexcept
{
    return x > y;
}

inline bool above (double x, double y) noexcept { return x > y; }

//==============================================================================
// Followers: y += c (x - y); the rise/fall form takes `rise` where x is strictly above y.

template <typename V>
inline void follow (V& y, V x, V c) noexcept
{
    y += c * (x - y);
}

inline void follow (double& y, double x, double c) noexcept { y += c * (x - y); }

template <typename V, typename C>
inline void followRiseFall (V& y, V x, C rise, C fall) noexcept
{
    y += select (above (x, y), rise, fall) * (x - y);
}
} // namespace korvalent
