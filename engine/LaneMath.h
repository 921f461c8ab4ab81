#pragma once

// tanh and tan for the engine's lanes and scalars, written only with IEEE basic operations
// (+ - * /), comparisons, selects and exact bit operations on the exponent, in a fixed
// order: no fused multiply-add, no tables, no library call. A lane gives the bits of the
// scalar form, and every instruction set and every C library gives the same bits, which the
// C library's own tanh and tan (chosen by CPU at load time) do not. Units that include this
// must not contract into fused multiply-adds (the engine's unit is built with
// -ffp-contract=off; the others are built for baseline x86-64, which has none).
//
// Accuracy (measured by tests/engine/LaneMathTests.cpp against long double): within one ulp
// of the correctly rounded result; tanh over all doubles, tan over [0, 0.45 pi], the range
// of pi f / fs for the engine's cutoffs. tan also holds on [0, pi/2) with growing error
// near pi/2; it is not meant for other arguments.
//
// V is double, Stereo, Quad or Octet. Constants are exact (hexadecimal) doubles.

#include "engine/Lanes.h"

#include <cstdint>
#include <cstring>

namespace korvalent
{
namespace lanemath
{
// A constant in every lane (the scalar itself for double).
template <typename V>
inline V broadcast (double c) noexcept
{
    return V {} + c;
}

// Adding 1.5 * 2^52 rounds a value of magnitude below 2^51 to the nearest integer, which
// then sits in the low bits of the sum.
constexpr double roundingShift = 0x1.8p52;
constexpr std::int64_t roundingShiftBits = 0x4338000000000000;

// The exponent is shifted as an unsigned word: the same bits as a two's-complement shift, and
// defined for every input (a NaN's bits give an exponent far outside the double range).
inline double powerOfTwoFromShifted (double shifted) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits - static_cast<std::uint64_t> (roundingShiftBits) + 1023u) << 52;
    double result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}

// magnitude (positive) with the sign bit of signSource.
inline double withSignOf (double magnitude, double signSource) noexcept
{
    std::uint64_t m, s;
    std::memcpy (&m, &magnitude, sizeof m);
    std::memcpy (&s, &signSource, sizeof s);
    m |= s & 0x8000000000000000ull;
    double result;
    std::memcpy (&result, &m, sizeof result);
    return result;
}

#if KORVALENT_VECTOR_LANES
// 2^k for each lane, k the integer that roundingShift + k holds (|k| < 1023).
template <typename V>
inline V powerOfTwoFromShifted (V shifted) noexcept
{
    typedef unsigned long long U __attribute__ ((vector_size (sizeof (V))));
    return (V) ((((U) shifted) - (unsigned long long) roundingShiftBits + 1023ULL) << 52);
}

template <typename V>
inline V withSignOf (V magnitude, V signSource) noexcept
{
    using M = MaskOf<V>;
    return (V) (((M) magnitude) | (((M) signSource) & (M) (-V {})));
}
#else
template <typename V>
inline V powerOfTwoFromShifted (V shifted) noexcept
{
    for (auto& value : shifted.v)
        value = powerOfTwoFromShifted (value);
    return shifted;
}

template <typename V>
inline V withSignOf (V magnitude, V signSource) noexcept
{
    for (int i = 0; i < (int) (sizeof (magnitude.v) / sizeof (double)); ++i)
        magnitude.v[i] = withSignOf (magnitude.v[i], signSource.v[i]);
    return magnitude;
}
#endif

// a * b = p + e exactly (Dekker's product; Veltkamp's split by 2^27 + 1). The magnitudes
// the callers pass are near 1, far from overflow.
template <typename V>
inline V productError (V a, V b, V p) noexcept
{
    const V ca = a * 134217729.0;
    const V aHi = ca - (ca - a);
    const V aLo = a - aHi;
    const V cb = b * 134217729.0;
    const V bHi = cb - (cb - b);
    const V bLo = b - bHi;
    return ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
}

//==============================================================================
// tanh

// Below this |x|, tanh is a + a z Q(z) (z = a^2); from it on, 1 - 2 / (1 + e^(2a)), where
// 2 / (1 + e^(2a)) is at most a half, so the subtraction keeps its accuracy.
constexpr double tanhSeriesLimit = 0x1.2p-1; // 0.5625
// From here on tanh rounds to 1; the exponential then stays far from overflow.
constexpr double tanhSaturation = 22.0;

// Q(z) = (tanh (a) / a - 1) / z on z in [0, 0.5625^2], minimax; |Q| < 1/3.
template <typename V>
inline V tanhSeriesPolynomial (V z) noexcept
{
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V z8 = z4 * z4;
    const V e0 = 0x1.1111111110fbep-3 + z * -0x1.ba1ba1b9f19a0p-5;
    const V e1 = 0x1.664f48727bbfdp-6 + z * -0x1.226e32212f8e9p-7;
    const V e2 = 0x1.d6d30f918e945p-9 + z * -0x1.7d9545835e3e5p-10;
    const V e3 = 0x1.34ad2f7abd75ap-11 + z * -0x1.eaf47874aab53p-13;
    const V e4 = 0x1.616f17dcc6fd8p-14 + z * -0x1.4ffe31971aeb8p-16;
    const V rest = ((e0 + e1 * z2) + (e2 + e3 * z2) * z4) + e4 * z8;
    return -0x1.5555555555555p-2 + z * rest;
}

// e^r - 1 for |r| <= ln 2 / 2: r + r^2 (1/2 + r R(r)), R minimax.
template <typename V>
inline V expMinusOne (V r) noexcept
{
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V e0 = 0x1.5555555555556p-3 + r * 0x1.5555555555555p-5;
    const V e1 = 0x1.11111111109b5p-7 + r * 0x1.6c16c16c167e2p-10;
    const V e2 = 0x1.a01a01a7c2efep-13 + r * 0x1.a01a01a47a591p-16;
    const V e3 = 0x1.71de0db2f6b19p-19 + r * 0x1.27e4e1f7222cbp-22;
    const V e4 = 0x1.af389ecfc4b9cp-26 + r * 0x1.1f66d948a47d2p-29;
    const V rest = ((e0 + e1 * r2) + (e2 + e3 * r2) * r4) + e4 * r8;
    return r + r2 * (0.5 + r * rest);
}

// tanh (a) for 0 <= a < tanhSeriesLimit.
template <typename V>
inline V tanhSeries (V a) noexcept
{
    const V z = a * a;
    return a + a * (z * tanhSeriesPolynomial (z));
}

// tanh (a) for a >= tanhSeriesLimit (a limited to tanhSaturation; NaN stays NaN).
template <typename V>
inline V tanhFromExp (V a) noexcept
{
    // 2a = k ln 2 + r, ln 2 in two parts (Cody and Waite); k ln2Hi and 2a - k ln2Hi exact.
    const V b = minOf (a, broadcast<V> (tanhSaturation)) * 2.0;
    const V shifted = b * 0x1.71547652b82fep0 + roundingShift;
    const V k = shifted - roundingShift;
    const V r = (b - k * 0x1.62e42fee00000p-1) - k * 0x1.a39ef35793c76p-33;
    const V p = expMinusOne (r);
    const V s = powerOfTwoFromShifted (shifted);

    // 1 + e^(2a) = (1 + 2^k) + 2^k p as a rounded sum and its error.
    const V sumHi = 1.0 + s;
    const V sumLo = s * p;
    const V d = sumHi + sumLo;
    const V dError = sumLo - (d - sumHi);

    // 1 - 2 / (d + dError), the subtraction's error kept apart, the neglected part of the
    // divisor folded in to first order.
    const V q = 2.0 / d;
    const V y = 1.0 - q;
    const V yError = (1.0 - y) - q;
    return y + (yError + q * q * 0.5 * dError);
}

// Whether the mask is set in every lane; an Octet's halves are joined first.
template <typename M>
inline bool everyLane (M mask) noexcept
{
    return allLanes (mask);
}

#if KORVALENT_VECTOR_LANES
template <>
inline bool everyLane (OctetMask mask) noexcept
{
    return allLanes (QuadMask (__builtin_shufflevector (mask, mask, 0, 1, 2, 3)
                               & __builtin_shufflevector (mask, mask, 4, 5, 6, 7)));
}
#endif

// Where every lane lies in the series range (small arguments), the exponential form is
// not taken; the result is the same.
template <typename V>
inline V tanhOf (V x) noexcept
{
    const V a = absOf (x);
    const auto inSeriesRange = (MaskOf<V>) (a < broadcast<V> (tanhSeriesLimit));
    const V series = tanhSeries (a);
    if (everyLane (inSeriesRange))
        return withSignOf (series, x);
    return withSignOf (select (inSeriesRange, series, tanhFromExp (a)), x);
}

// The scalar computes one branch; the branches are those of the lanes.
inline double tanhOf (double x) noexcept
{
    const double a = absOf (x);
    return withSignOf (a < tanhSeriesLimit ? tanhSeries (a) : tanhFromExp (a), x);
}

//==============================================================================
// tan on [0, 0.45 pi]: x + x z P(z) up to pi/4, above it 1 / tan (pi/2 - x).

// P(z) = (tan (x) / x - 1) / z on z in [0, (pi/4)^2], minimax.
template <typename V>
inline V tanPolynomial (V z) noexcept
{
    const V z2 = z * z;
    const V z4 = z2 * z2;
    const V z8 = z4 * z4;
    const V e0 = 0x1.1111111111099p-3 + z * 0x1.ba1ba1ba29c21p-5;
    const V e1 = 0x1.664f487d825e1p-6 + z * 0x1.226e3662c71bfp-7;
    const V e2 = 0x1.d6d3944502de5p-9 + z * 0x1.7da7fa99fca91p-10;
    const V e3 = 0x1.351b7f935bf85p-11 + z * 0x1.f9e369939f5edp-13;
    const V e4 = 0x1.796ce0408401dp-14 + z * 0x1.d24dfe20bc85bp-15;
    const V e5 = -0x1.718e379a38132p-17 + z * 0x1.3251e75204828p-15;
    const V e6 = -0x1.3347cc60aa3fcp-16 + z * 0x1.1ca765e4c0039p-17;
    const V rest = ((e0 + e1 * z2) + (e2 + e3 * z2) * z4) + ((e4 + e5 * z2) + e6 * z4) * z8;
    return 0x1.5555555555555p-2 + z * rest;
}

constexpr double quarterPi = 0x1.921fb54442d18p-1;
constexpr double halfPiHi = 0x1.921fb54442d18p0;
constexpr double halfPiLo = 0x1.1a62633145c07p-54;

// tan (x) for 0 <= x <= pi/4.
template <typename V>
inline V tanBelowQuarterPi (V x) noexcept
{
    const V z = x * x;
    return x + x * (z * tanPolynomial (z));
}

// tan (x) for pi/4 < x <= 0.45 pi, as 1 / tan (y), y = pi/2 - x.
template <typename V>
inline V tanAboveQuarterPi (V x) noexcept
{
    // y = yHi + halfPiLo; yHi is exact (x lies within a factor two of pi/2).
    const V yHi = halfPiHi - x;
    const V z = yHi * yHi;
    const V c = yHi * (z * tanPolynomial (z));
    // t = tHi + tLo: the sum's error, and the low part of y through tan' = 1 + tan^2.
    const V tHi = yHi + c;
    const V tLo = (c - (tHi - yHi)) + halfPiLo * (1.0 + tHi * tHi);

    // 1 / t with the quotient's residual 1 - u tHi taken exactly.
    const V u = 1.0 / tHi;
    const V product = u * tHi;
    const V residual = (1.0 - product) - productError (u, tHi, product);
    return u + u * (residual - u * tLo);
}

template <typename V>
inline V tanOf (V x) noexcept
{
    return select (x > broadcast<V> (quarterPi), tanAboveQuarterPi (x), tanBelowQuarterPi (x));
}

inline double tanOf (double x) noexcept { return x > quarterPi ? tanAboveQuarterPi (x) : tanBelowQuarterPi (x); }
} // namespace lanemath

using lanemath::tanhOf;
using lanemath::tanOf;
} // namespace korvalent
