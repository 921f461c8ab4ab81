// The engine's own tanh and tan against long double references: within one ulp of the
// correctly rounded result over the engine's domains, the same bits in every lane width
// and instruction set, and the special values.

#include <gtest/gtest.h>

#include "engine/LaneMath.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

using korvalent::Quad;
using korvalent::Stereo;

namespace
{
// Doubles in order as integers: the difference counts the doubles between two values.
std::int64_t orderOf (double x)
{
    std::int64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

std::int64_t ulpsApart (double a, double b)
{
    const auto d = orderOf (a) - orderOf (b);
    return d < 0 ? -d : d;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// |ours - reference| in units of the last place of the reference's binade.
double errorInUlps (double ours, long double reference)
{
    const long double magnitude = std::fabs (reference);
    if (magnitude == 0.0L)
        return ours == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    int exponent = 0;
    std::frexp (magnitude, &exponent);
    const long double ulp = magnitude < 0x1p-1022L ? 0x1p-1074L : std::ldexp (1.0L, exponent - 53);
    return static_cast<double> (std::fabs (static_cast<long double> (ours) - reference) / ulp);
}

struct Sweep
{
    std::vector<double> arguments;

    void uniform (std::mt19937_64& rng, int count, double low, double high)
    {
        std::uniform_real_distribution<double> d (low, high);
        for (int i = 0; i < count; ++i)
            arguments.push_back (d (rng));
    }

    // Evenly spread over the exponents: dense near 0.
    void logarithmic (std::mt19937_64& rng, int count, double lowExponent, double highExponent)
    {
        std::uniform_real_distribution<double> d (lowExponent, highExponent);
        for (int i = 0; i < count; ++i)
            arguments.push_back (std::exp2 (d (rng)));
    }

    // Every double of a run of consecutive ones centred on x (x > 0).
    void around (double x, int count)
    {
        for (int i = 0; i < count / 2; ++i)
            x = std::nextafter (x, 0.0);
        for (int i = 0; i < count; ++i, x = std::nextafter (x, 2.0 * x))
            arguments.push_back (x);
    }
};

struct Accuracy
{
    std::int64_t worstUlpsFromRounded = 0;
    double worstError = 0.0, worstArgument = 0.0;
};

Accuracy measure (const std::vector<double>& arguments, double (*ours) (double),
                  long double (*reference) (long double))
{
    Accuracy a;
    for (double x : arguments)
    {
        const double value = ours (x);
        const long double exact = reference (static_cast<long double> (x));
        a.worstUlpsFromRounded = std::max (a.worstUlpsFromRounded, ulpsApart (value, static_cast<double> (exact)));
        const double error = errorInUlps (value, exact);
        if (error > a.worstError)
        {
            a.worstError = error;
            a.worstArgument = x;
        }
    }
    return a;
}

double ourTanh (double x) { return korvalent::tanhOf (x); }
double ourTan (double x) { return korvalent::tanOf (x); }
long double referenceTanh (long double x) { return std::tanh (x); }
long double referenceTan (long double x) { return std::tan (x); }

const double tanTop = 0.45 * 3.14159265358979323846;

std::vector<double> tanhArguments()
{
    std::mt19937_64 rng (20260613);
    Sweep s;
    s.logarithmic (rng, 600000, -1074.0, 0.0); // tiny and subnormal up to 1
    s.uniform (rng, 1500000, 0.0, 1.5); // both formulas
    s.uniform (rng, 400000, 0.54, 0.58); // where the formulas meet
    s.around (korvalent::lanemath::tanhSeriesLimit, 40000);
    s.uniform (rng, 400000, 1.5, 19.0);
    s.uniform (rng, 300000, 17.5, 23.0); // saturation: the last results below 1, then 1
    s.logarithmic (rng, 200000, 4.0, 1023.99); // large, up to the largest doubles
    const size_t positives = s.arguments.size();
    for (size_t i = 0; i < positives; i += 3)
        s.arguments.push_back (-s.arguments[i]);
    return s.arguments;
}

std::vector<double> tanArguments()
{
    std::mt19937_64 rng (20260614);
    Sweep s;
    s.logarithmic (rng, 300000, -1074.0, -1.0); // near 0
    s.uniform (rng, 1200000, 0.0, tanTop);
    s.uniform (rng, 300000, 0.7, 0.87); // around pi/4, where the forms meet
    s.around (korvalent::lanemath::quarterPi, 40000);
    s.uniform (rng, 300000, tanTop - 0.02, tanTop); // near 0.45 pi
    s.around (tanTop, 40000);
    // The engine's own arguments: pi f / fs for cutoffs up to 0.45 fs at common rates.
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int i = 0; i <= 40000; ++i)
        {
            const double f = 20.0 + (0.45 * fs - 20.0) * i / 40000.0;
            s.arguments.push_back (3.14159265358979323846 * f / fs);
        }
    return s.arguments;
}
} // namespace

namespace
{
// Within one ulp of the rounded result means an error below 1.5 ulp of the exact one; the
// measured figures are printed for the record.
void expectWithinOneUlp (const char* name, const std::vector<double>& arguments, double (*ours) (double),
                         long double (*reference) (long double))
{
    const auto a = measure (arguments, ours, reference);
    std::cout << name << " over " << arguments.size() << " arguments: at most " << a.worstUlpsFromRounded
              << " ulp from the rounded result, largest error " << a.worstError << " ulp (at " << std::hexfloat
              << a.worstArgument << std::defaultfloat << ")\n";
    EXPECT_LE (a.worstUlpsFromRounded, 1) << name;
    EXPECT_LT (a.worstError, 1.5) << name;
}
} // namespace

TEST (LaneMath, TanhIsWithinOneUlpOfTheRoundedResultEverywhere)
{
    const auto arguments = tanhArguments();
    ASSERT_GT (arguments.size(), 3000000u);
    expectWithinOneUlp ("tanh", arguments, ourTanh, referenceTanh);
}

TEST (LaneMath, TanIsWithinOneUlpOfTheRoundedResultUpTo045Pi)
{
    const auto arguments = tanArguments();
    ASSERT_GT (arguments.size(), 2000000u);
    expectWithinOneUlp ("tan", arguments, ourTan, referenceTan);
}

TEST (LaneMath, SpecialValues)
{
    using korvalent::tanhOf;
    using korvalent::tanOf;
    const double inf = std::numeric_limits<double>::infinity();
    const double smallest = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();

    struct Case
    {
        double x, expected;
    };
    for (const auto& c : { Case { 0.0, 0.0 }, Case { -0.0, -0.0 }, Case { inf, 1.0 }, Case { -inf, -1.0 },
                           Case { largest, 1.0 }, Case { -largest, -1.0 }, Case { 22.0, 1.0 }, Case { 19.5, 1.0 },
                           Case { smallest, smallest }, Case { -smallest, -smallest }, Case { 1.0e-300, 1.0e-300 },
                           Case { 0x1p-27, 0x1p-27 } })
        EXPECT_TRUE (sameBits (tanhOf (c.x), c.expected)) << std::hexfloat << c.x << " -> " << tanhOf (c.x);

    EXPECT_TRUE (std::isnan (tanhOf (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (tanhOf (Quad { std::nan (""), 1.0, -inf, 0.5 })[0]));

    // Odd to the bit, and the last doubles below 1 are reached before 1.
    for (double x : { 0.3, 0.5625, 0.9, 3.0, 18.5 })
        EXPECT_TRUE (sameBits (tanhOf (-x), -tanhOf (x)));
    EXPECT_LT (tanhOf (18.0), 1.0);

    EXPECT_TRUE (sameBits (tanOf (0.0), 0.0));
    EXPECT_TRUE (sameBits (tanOf (smallest), smallest));
    // The double nearest pi/4 lies 3.1e-17 below it: its tangent rounds to the last double
    // below 1.
    EXPECT_LE (ulpsApart (tanOf (korvalent::lanemath::quarterPi), 1.0 - 0x1p-53), 1);
}

// Lanes give the scalar's bits, lane by lane, whatever the neighbouring lanes hold.
TEST (LaneMath, LanesGiveTheScalarBits)
{
    auto arguments = tanhArguments();
    arguments.resize (400000);
    const auto tans = tanArguments();
    arguments.insert (arguments.end(), tans.begin(), tans.begin() + 400000);
    std::shuffle (arguments.begin(), arguments.end(), std::mt19937_64 (7));

    int mismatches = 0;
    for (size_t i = 0; i + 4 <= arguments.size(); i += 4)
    {
        const double* x = &arguments[i];
        const Quad tanhs = korvalent::tanhOf (Quad { x[0], x[1], x[2], x[3] });
        const Stereo tanhPair = korvalent::tanhOf (Stereo { x[2], x[3] });
        const double t0 = std::min (x[0], tanTop), t1 = std::min (x[1], tanTop);
        const Stereo tanPair = korvalent::tanOf (Stereo { t0, t1 });
        for (int k = 0; k < 4; ++k)
            mismatches += ! sameBits (tanhs[k], korvalent::tanhOf (x[k]));
        mismatches += ! sameBits (tanhPair[0], korvalent::tanhOf (x[2])) + ! sameBits (tanhPair[1], korvalent::tanhOf (x[3]));
        mismatches += ! sameBits (tanPair[0], korvalent::tanOf (t0)) + ! sameBits (tanPair[1], korvalent::tanOf (t1));
    }
    EXPECT_EQ (mismatches, 0);
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
namespace
{
inline void tanhAndTanOfQuads (const double* in, double* tanhs, double* tans, size_t n)
{
    for (size_t i = 0; i + 4 <= n; i += 4)
    {
        const Quad x { in[i], in[i + 1], in[i + 2], in[i + 3] };
        const Quad t = korvalent::tanhOf (x);
        const Quad u = korvalent::tanOf (korvalent::minOf (korvalent::absOf (x), korvalent::splat4 (tanTop)));
        for (int k = 0; k < 4; ++k)
        {
            tanhs[i + (size_t) k] = t[k];
            tans[i + (size_t) k] = u[k];
        }
    }
}

// The same lanes compiled for AVX2 and inlined, as in the engine's AVX2 loop: the AVX2
// function hands over only pointers, so no lane crosses between code built for different
// instruction sets (Clang refuses a wide vector argument there).
[[gnu::flatten, gnu::target ("avx2")]] void tanhAndTanAvx2 (const double* in, double* tanhs, double* tans, size_t n)
{
    tanhAndTanOfQuads (in, tanhs, tans, n);
}
} // namespace

TEST (LaneMath, Avx2GivesTheBaselineBits)
{
    if (! juce::SystemStats::hasAVX2())
        GTEST_SKIP() << "no AVX2 on this CPU";

    auto arguments = tanhArguments();
    arguments.resize (800000);
    std::vector<double> tanhs (arguments.size()), tans (arguments.size());
    tanhAndTanAvx2 (arguments.data(), tanhs.data(), tans.data(), arguments.size());

    int mismatches = 0;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const double x = arguments[i];
        mismatches += ! sameBits (tanhs[i], korvalent::tanhOf (x));
        mismatches += ! sameBits (tans[i], korvalent::tanOf (std::min (std::abs (x), tanTop)));
    }
    EXPECT_EQ (mismatches, 0);
}
#endif
