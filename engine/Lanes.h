#pragma once

// SIMD lanes for the engine's parallel work: left and right as the two lanes of a
// `Stereo`, up to four parallel banks (bands, candidates, sections) in a `Quad`, eight in an
// `Octet` (for the wide banks, in the AVX-512 build of the loop). Each lane
// computes exactly what the scalar code computes, operation for operation: no reordering,
// no reciprocal for a division, no fused multiply-add, so a stage written in lanes gives
// the same bits as its scalar form. The instruction set (SSE2, or AVX2 inside the
// engine's AVX2 loop) is that of the function the lanes are inlined into; states stay plain
// arrays in memory, stored lane by lane, and are loaded into lanes by the stages.
//
// With GCC and Clang the lanes are the compilers' vector extensions. Other compilers get
// small structures with the same operations, element by element; the results are the same.

#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#if (defined(__GNUC__) || defined(__clang__)) && ! defined(KORVALENT_PORTABLE_LANES)
#define KORVALENT_VECTOR_LANES 1
#else
#define KORVALENT_VECTOR_LANES 0
#endif

namespace korvalent
{
#if KORVALENT_VECTOR_LANES
// Every lane routine is inline: the calling convention of a 32-byte vector outside AVX code
// (which both compilers warn about) never applies.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

using Stereo = double __attribute__ ((vector_size (16)));
using Quad = double __attribute__ ((vector_size (32)));
using StereoMask = long long __attribute__ ((vector_size (16)));
using QuadMask = long long __attribute__ ((vector_size (32)));
using Octet = double __attribute__ ((vector_size (64)));
using OctetMask = long long __attribute__ ((vector_size (64)));

template <typename V>
struct LaneTraits;

template <>
struct LaneTraits<Stereo>
{
    using Mask = StereoMask;
};

template <>
struct LaneTraits<Quad>
{
    using Mask = QuadMask;
};

template <>
struct LaneTraits<Octet>
{
    using Mask = OctetMask;
};

template <typename V>
using MaskOf = typename LaneTraits<V>::Mask;

// a where the mask is set, else b (masks are comparison results: every bit of a lane set or
// clear). GCC's vector conditional becomes one blend instruction.
template <typename V>
inline V select (MaskOf<V> mask, V a, V b) noexcept
{
#if defined(__GNUC__) && ! defined(__clang__)
    return mask ? a : b;
#else
    return (V) ((mask & (MaskOf<V>) a) | (~mask & (MaskOf<V>) b));
#endif
}

template <typename V>
inline V absOf (V x) noexcept
{
    // Clears the sign bit, as fabs does; -V {} is a vector of -0.0.
    return (V) ((MaskOf<V>) x & ~(MaskOf<V>) (-V {}));
}

// Lane by lane, so that the compiler packs the roots into one instruction where the
// instruction set has it (the engine's unit is compiled without errno for math functions).
inline Stereo sqrtOf (Stereo x) noexcept { return Stereo { __builtin_sqrt (x[0]), __builtin_sqrt (x[1]) }; }

inline Quad sqrtOf (Quad x) noexcept
{
    return Quad { __builtin_sqrt (x[0]), __builtin_sqrt (x[1]), __builtin_sqrt (x[2]), __builtin_sqrt (x[3]) };
}

// Whether any lane of a differs from b in any bit.
template <typename V>
inline bool anyBitsDiffer (V a, V b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) != 0;
}

// Whether the mask is set in any lane, or in all (by its sign bits, without leaving the
// vector unit).
#if defined(__SSE2__) || defined(__x86_64__)
inline bool anyLane (StereoMask m) noexcept { return _mm_movemask_pd ((__m128d) m) != 0; }
inline bool anyLane (QuadMask m) noexcept
{
    return (_mm_movemask_pd ((__m128d) StereoMask { m[0], m[1] }) | _mm_movemask_pd ((__m128d) StereoMask { m[2], m[3] }))
           != 0;
}
inline bool allLanes (StereoMask m) noexcept { return _mm_movemask_pd ((__m128d) m) == 3; }
inline bool allLanes (QuadMask m) noexcept
{
    return (_mm_movemask_pd ((__m128d) StereoMask { m[0], m[1] }) & _mm_movemask_pd ((__m128d) StereoMask { m[2], m[3] }))
           == 3;
}
#else
inline bool anyLane (StereoMask m) noexcept { return (m[0] | m[1]) != 0; }
inline bool anyLane (QuadMask m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }
inline bool allLanes (StereoMask m) noexcept { return (m[0] & m[1]) != 0; }
inline bool allLanes (QuadMask m) noexcept { return (m[0] & m[1] & m[2] & m[3]) != 0; }
#endif

#else
// The same lanes as plain structures.
template <int N>
struct LaneMask
{
    bool m[(size_t) N] {};

    bool operator[] (int i) const noexcept { return m[i]; }
    friend LaneMask operator| (LaneMask a, LaneMask b) noexcept
    {
        for (int i = 0; i < N; ++i)
            a.m[i] = a.m[i] || b.m[i];
        return a;
    }
};

template <int N>
struct LaneVector
{
    // Uninitialised when declared without a value, as a vector is (V {} is all zeros), so
    // that loads and stores may copy the lanes as bytes.
    double v[(size_t) N];

    LaneVector() = default;
    LaneVector (double a, double b) noexcept : v { a, b } {}
    LaneVector (double a, double b, double c, double d) noexcept : v { a, b, c, d } {}
    LaneVector (double a, double b, double c, double d, double e, double f, double g, double h) noexcept
        : v { a, b, c, d, e, f, g, h }
    {
    }

    double& operator[] (int i) noexcept { return v[i]; }
    double operator[] (int i) const noexcept { return v[i]; }

    template <typename Op>
    static LaneVector each (const LaneVector& a, const LaneVector& b, Op op) noexcept
    {
        LaneVector r;
        for (int i = 0; i < N; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }

    template <typename Op>
    static LaneMask<N> compare (const LaneVector& a, const LaneVector& b, Op op) noexcept
    {
        LaneMask<N> r;
        for (int i = 0; i < N; ++i)
            r.m[i] = op (a.v[i], b.v[i]);
        return r;
    }

    static LaneVector splat (double x) noexcept
    {
        LaneVector r;
        for (int i = 0; i < N; ++i)
            r.v[i] = x;
        return r;
    }

    friend LaneVector operator+ (LaneVector a, LaneVector b) noexcept { return each (a, b, [] (double x, double y) { return x + y; }); }
    friend LaneVector operator- (LaneVector a, LaneVector b) noexcept { return each (a, b, [] (double x, double y) { return x - y; }); }
    friend LaneVector operator* (LaneVector a, LaneVector b) noexcept { return each (a, b, [] (double x, double y) { return x * y; }); }
    friend LaneVector operator/ (LaneVector a, LaneVector b) noexcept { return each (a, b, [] (double x, double y) { return x / y; }); }
    friend LaneVector operator+ (LaneVector a, double b) noexcept { return a + splat (b); }
    friend LaneVector operator- (LaneVector a, double b) noexcept { return a - splat (b); }
    friend LaneVector operator* (LaneVector a, double b) noexcept { return a * splat (b); }
    friend LaneVector operator/ (LaneVector a, double b) noexcept { return a / splat (b); }
    friend LaneVector operator+ (double a, LaneVector b) noexcept { return splat (a) + b; }
    friend LaneVector operator- (double a, LaneVector b) noexcept { return splat (a) - b; }
    friend LaneVector operator* (double a, LaneVector b) noexcept { return splat (a) * b; }
    friend LaneVector operator/ (double a, LaneVector b) noexcept { return splat (a) / b; }
    friend LaneVector operator- (LaneVector a) noexcept { return each (a, a, [] (double x, double) { return -x; }); }
    LaneVector& operator+= (LaneVector b) noexcept { return *this = *this + b; }
    LaneVector& operator*= (double b) noexcept { return *this = *this * b; }

    friend LaneMask<N> operator< (LaneVector a, LaneVector b) noexcept { return compare (a, b, [] (double x, double y) { return x < y; }); }
    friend LaneMask<N> operator> (LaneVector a, LaneVector b) noexcept { return compare (a, b, [] (double x, double y) { return x > y; }); }
    friend LaneMask<N> operator< (LaneVector a, double b) noexcept { return a < splat (b); }
    friend LaneMask<N> operator> (LaneVector a, double b) noexcept { return a > splat (b); }
};

using Stereo = LaneVector<2>;
using Quad = LaneVector<4>;
using Octet = LaneVector<8>;
using StereoMask = LaneMask<2>;
using QuadMask = LaneMask<4>;
using OctetMask = LaneMask<8>;

template <typename V>
struct LaneTraits;

template <int N>
struct LaneTraits<LaneVector<N>>
{
    using Mask = LaneMask<N>;
};

template <typename V>
using MaskOf = typename LaneTraits<V>::Mask;

template <typename V>
inline V select (MaskOf<V> mask, V a, V b) noexcept
{
    V r;
    for (int i = 0; i < (int) (sizeof (V) / sizeof (double)); ++i)
        r[i] = mask[i] ? a[i] : b[i];
    return r;
}

template <typename V>
inline V absOf (V x) noexcept
{
    for (auto& value : x.v)
        value = std::abs (value);
    return x;
}

template <typename V>
inline V sqrtOf (V x) noexcept
{
    for (auto& value : x.v)
        value = std::sqrt (value);
    return x;
}

template <typename V>
inline bool anyBitsDiffer (V a, V b) noexcept
{
    return std::memcmp (a.v, b.v, sizeof a.v) != 0;
}

template <int N>
inline bool anyLane (LaneMask<N> m) noexcept
{
    for (bool b : m.m)
        if (b)
            return true;
    return false;
}

template <int N>
inline bool allLanes (LaneMask<N> m) noexcept
{
    for (bool b : m.m)
        if (! b)
            return false;
    return true;
}
#endif

// Whether the n values at a are the numbers at b, bit for bit (a NaN never matches): the
// test of a memoised design's inputs, so that a hit gives exactly what a redesign would.
inline bool sameNumbers (const double* a, const double* b, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! (a[i] == b[i]))
            return false;
    return std::memcmp (a, b, sizeof (double) * (size_t) n) == 0;
}

//==============================================================================
// Construction, loads and stores (unaligned: states are plain double arrays).

inline Stereo splat2 (double x) noexcept { return Stereo { x, x }; }
inline Quad splat4 (double x) noexcept { return Quad { x, x, x, x }; }
#if KORVALENT_VECTOR_LANES && defined(__GNUC__) && ! defined(__clang__)
// As a shuffle of one lane: GCC would otherwise split an eight-lane constructor, inlined
// from this plain function into the AVX-512 loop, into eight masked inserts.
inline Octet splat8 (double x) noexcept
{
    Octet v {};
    v[0] = x;
    return __builtin_shuffle (v, OctetMask {});
}
#else
inline Octet splat8 (double x) noexcept { return Octet { x, x, x, x, x, x, x, x }; }
#endif

// x in every lane of V (x itself for a scalar), so one formula serves scalars and lanes.
// Copied, never added to a zero vector: that addition would turn -0.0 into 0.0.
template <typename V>
inline V splatTo (double x) noexcept;
template <>
inline double splatTo<double> (double x) noexcept { return x; }
template <>
inline Stereo splatTo<Stereo> (double x) noexcept { return splat2 (x); }
template <>
inline Quad splatTo<Quad> (double x) noexcept { return splat4 (x); }
template <>
inline Octet splatTo<Octet> (double x) noexcept { return splat8 (x); }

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

// Two lane groups side by side as one twice as wide, and the halves of a group: data moves
// only, so every value keeps its bits.
#if KORVALENT_VECTOR_LANES
inline Quad join (Stereo a, Stereo b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3); }
inline Octet join (Quad a, Quad b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
inline Stereo lowHalf (Quad v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
inline Stereo highHalf (Quad v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
inline Quad lowHalf (Octet v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline Quad highHalf (Octet v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
#else
template <int N>
inline LaneVector<2 * N> join (LaneVector<N> a, LaneVector<N> b) noexcept
{
    LaneVector<2 * N> r;
    for (int i = 0; i < N; ++i)
    {
        r[i] = a[i];
        r[N + i] = b[i];
    }
    return r;
}

template <int N>
inline LaneVector<N / 2> lowHalf (LaneVector<N> v) noexcept
{
    LaneVector<N / 2> r;
    for (int i = 0; i < N / 2; ++i)
        r[i] = v[i];
    return r;
}

template <int N>
inline LaneVector<N / 2> highHalf (LaneVector<N> v) noexcept
{
    LaneVector<N / 2> r;
    for (int i = 0; i < N / 2; ++i)
        r[i] = v[N / 2 + i];
    return r;
}
#endif

//==============================================================================
// Element-wise helpers with the exact semantics of their scalar forms; the double
// overloads let one filter routine serve scalars and lanes alike.

inline double select (bool condition, double a, double b) noexcept { return condition ? a : b; }

// std::min and std::max: min (a, b) = b < a ? b : a, max (a, b) = a < b ? b : a. GCC's
// vector conditional in exactly this form becomes one MINPD or MAXPD (which are these
// operations bit for bit) instead of a compare and three mask operations.
template <typename V>
inline V minOf (V a, V b) noexcept
{
#if KORVALENT_VECTOR_LANES && defined(__GNUC__) && ! defined(__clang__)
    return b < a ? b : a;
#else
    return select<V> (b < a, b, a);
#endif
}

template <typename V>
inline V maxOf (V a, V b) noexcept
{
#if KORVALENT_VECTOR_LANES && defined(__GNUC__) && ! defined(__clang__)
    return a < b ? b : a;
#else
    return select<V> (a < b, b, a);
#endif
}

// The scalar forms never branch: on programme material the comparisons go either way from
// sample to sample. x86's MINSD and MAXSD with the operands swapped are std::min and
// std::max bit for bit (ties and NaN included). Only the low lane counts, so each operand
// enters as the register it already is (the empty asm claims nothing else of it), sparing
// the zeroing of its upper lane that setting a vector from a double costs. Clang's back end
// cannot take a double tied to a vector operand; it finds the same instructions in the plain
// form.
#if KORVALENT_VECTOR_LANES && (defined(__SSE2__) || defined(__x86_64__)) && ! defined(__clang__)
inline __m128d inLowLane (double x) noexcept
{
    __m128d v;
    asm ("" : "=x"(v) : "0"(x));
    return v;
}

inline double minOf (double a, double b) noexcept { return _mm_cvtsd_f64 (_mm_min_sd (inLowLane (b), inLowLane (a))); }
inline double maxOf (double a, double b) noexcept { return _mm_cvtsd_f64 (_mm_max_sd (inLowLane (b), inLowLane (a))); }
#else
inline double minOf (double a, double b) noexcept { return b < a ? b : a; }
inline double maxOf (double a, double b) noexcept { return a < b ? b : a; }
#endif

// a when x > y, else b, without a branch.
inline double whenAbove (double x, double y, double a, double b) noexcept
{
#if KORVALENT_VECTOR_LANES
    return select<Stereo> (splat2 (x) > splat2 (y), splat2 (a), splat2 (b))[0];
#else
    return x > y ? a : b;
#endif
}

template <typename V>
inline V clampOf (V x, V low, V high) noexcept
{
    return minOf (maxOf (x, low), high);
}

inline double absOf (double x) noexcept { return std::abs (x); }
inline double sqrtOf (double x) noexcept { return std::sqrt (x); }

// Lane-wise x > y as a mask, x > y for scalars.
template <typename V>
inline MaskOf<V> above (V x, V y) noexcept
{
    return x > y;
}

inline bool above (double x, double y) noexcept { return x > y; }

// Across the lanes of one vector, in lane order: the sum ((a0 + a1) + a2) + a3 and the
// largest value (std::max semantics), as the scalar loops over banks compute them.
template <typename V>
inline double sumOfLanes (V x) noexcept
{
    double sum = x[0];
    for (int i = 1; i < (int) (sizeof (V) / sizeof (double)); ++i)
        sum += x[i];
    return sum;
}

template <typename V>
inline double largestLane (V x) noexcept
{
    double largest = x[0];
    for (int i = 1; i < (int) (sizeof (V) / sizeof (double)); ++i)
        largest = maxOf (largest, x[i]);
    return largest;
}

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

// The scalar form chooses its coefficient without a branch.
inline void followRiseFall (double& y, double x, double rise, double fall) noexcept
{
    y += whenAbove (x, y, rise, fall) * (x - y);
}
} // namespace korvalent
