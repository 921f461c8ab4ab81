// Every operation of the engine's lanes, at every width, against the scalar operation it
// stands for: each lane must give the scalar's bits whatever its neighbours hold, on the
// operands where lane forms most easily part from scalar ones (signed zeros, ties, NaN,
// infinities, subnormals). The same file runs with the vector-extension lanes and with the
// portable structures, so both are held to the one scalar meaning.

#include <gtest/gtest.h>

#include "engine/LaneMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
using korvalent::Octet;
using korvalent::Quad;
using korvalent::Stereo;

template <typename V>
constexpr int widthOf = (int) (sizeof (V) / sizeof (double));

// Lanes in and out by their bytes, so that no lane operation under test builds or reads them.
template <typename V>
V fromLanes (const double* lanes)
{
    V v;
    std::memcpy (&v, lanes, sizeof v);
    return v;
}

template <typename V>
double laneOf (const V& v, int i)
{
    double x;
    std::memcpy (&x, reinterpret_cast<const char*> (&v) + sizeof (double) * (size_t) i, sizeof x);
    return x;
}

template <typename M>
bool maskLane (const M& m, int i)
{
    return m[i] != 0;
}

bool maskLane (bool m, int) { return m; }

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

double fromBits (std::uint64_t bits)
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

std::string bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    std::ostringstream s;
    s << std::hexfloat << x << " (0x" << std::hex << bits << ")";
    return s.str();
}

std::string bitsOf (bool x) { return x ? "true" : "false"; }

// Which NaN an arithmetic operation hands on when both operands are NaNs (or one is made)
// is left open by IEEE 754, and compilers swap the operands of + and *: there any NaN
// matches a NaN. Operations that move values (selections, signs, copies) keep their bits.
enum class NaNs
{
    anyForArithmetic,
    exactForMoves
};

bool matches (double got, double expected, NaNs nans)
{
    return sameBits (got, expected) || (nans == NaNs::anyForArithmetic && std::isnan (got) && std::isnan (expected));
}

template <typename R>
bool laneMatches (const R& r, int i, double expected, NaNs nans)
{
    return matches (laneOf (r, i), expected, nans);
}

template <typename R>
bool laneMatches (const R& r, int i, bool expected, NaNs)
{
    return maskLane (r, i) == expected;
}

template <typename R>
std::string laneText (const R& r, int i, double)
{
    return bitsOf (laneOf (r, i));
}

template <typename R>
std::string laneText (const R& r, int i, bool)
{
    return bitsOf (maskLane (r, i));
}

const double inf = std::numeric_limits<double>::infinity();

// Ordinary values on both sides of the tanh and tan branch points, the extremes, and a
// second NaN with the sign set and a payload, so that a lane that hands on the wrong NaN
// shows.
const std::vector<double> operands { 0.0,
                                     -0.0,
                                     1.0,
                                     -2.5,
                                     0.5625,
                                     1.25,
                                     std::numeric_limits<double>::denorm_min(),
                                     -0x1p-1030,
                                     std::numeric_limits<double>::max(),
                                     inf,
                                     -inf,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     fromBits (0xfff8000000000abcull) };

// The operands of one vector: three in lanes and one scalar.
template <typename T>
struct Operands
{
    T a, b, c;
    double s;
};

std::vector<Operands<double>> allCases()
{
    std::vector<Operands<double>> cases;
    for (double a : operands)
        for (double b : operands)
            for (double c : operands)
                for (double s : operands)
                    cases.push_back ({ a, b, c, s });
    return cases;
}

// Vector k holds cases k to k + width - 1 (wrapping), so every case passes through every lane
// beside different neighbours; the scalar operand is that of the vector's first case.
template <typename V, typename LaneOp, typename ScalarOp>
void expectScalarBitsInEveryLane (const char* name, NaNs nans, LaneOp laneOp, ScalarOp scalarOp,
                                  const std::vector<Operands<double>>& cases)
{
    constexpr int n = widthOf<V>;
    int mismatches = 0;
    std::string first;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        double a[(size_t) n], b[(size_t) n], c[(size_t) n];
        for (int i = 0; i < n; ++i)
        {
            const auto& lane = cases[(k + (size_t) i) % cases.size()];
            a[i] = lane.a;
            b[i] = lane.b;
            c[i] = lane.c;
        }
        const double s = cases[k].s;
        const auto result = laneOp (Operands<V> { fromLanes<V> (a), fromLanes<V> (b), fromLanes<V> (c), s });
        for (int i = 0; i < n; ++i)
        {
            const auto expected = scalarOp (Operands<double> { a[i], b[i], c[i], s });
            if (laneMatches (result, i, expected, nans))
                continue;
            if (mismatches++ == 0)
                first = "lane " + std::to_string (i) + " of a " + bitsOf (a[i]) + ", b " + bitsOf (b[i]) + ", c "
                        + bitsOf (c[i]) + ", s " + bitsOf (s) + " gives " + laneText (result, i, expected)
                        + ", the scalar " + bitsOf (expected);
        }
    }
    EXPECT_EQ (mismatches, 0) << name << " at " << n << (n == 1 ? " lane (the scalar form)" : " lanes") << ", first at "
                              << first;
}

// Operations across the lanes of a vector: a and b from the cases, d a copy of a with one
// lane (each in turn) replaced by b's.
template <typename T>
struct AcrossOperands
{
    T a, b, d;
};

struct LaneArrays
{
    const double *a, *b, *d;
    int n;
};

template <typename V, typename LaneOp, typename ScalarOp>
void expectScalarBitsAcrossLanes (const char* name, NaNs nans, LaneOp laneOp, ScalarOp scalarOp,
                                  const std::vector<Operands<double>>& cases)
{
    constexpr int n = widthOf<V>;
    int mismatches = 0;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        double a[(size_t) n], b[(size_t) n], d[(size_t) n];
        for (int i = 0; i < n; ++i)
        {
            a[i] = d[i] = cases[(k + (size_t) i) % cases.size()].a;
            b[i] = cases[(k + (size_t) i) % cases.size()].b;
        }
        d[k % (size_t) n] = cases[k].b;
        const auto result = laneOp (AcrossOperands<V> { fromLanes<V> (a), fromLanes<V> (b), fromLanes<V> (d) });
        const auto expected = scalarOp (LaneArrays { a, b, d, n });
        bool same;
        if constexpr (std::is_same_v<decltype (expected), const std::vector<double>>)
        {
            same = sizeof (result) == sizeof (double) * expected.size();
            for (int i = 0; same && i < (int) expected.size(); ++i)
                same = sameBits (laneOf (result, i), expected[(size_t) i]);
        }
        else if constexpr (std::is_same_v<decltype (expected), const double>)
            same = matches (result, expected, nans);
        else
            same = result == expected;
        mismatches += ! same;
    }
    EXPECT_EQ (mismatches, 0) << name << " at " << n << " lanes";
}

// What the engine means by its operations, one lane at a time: the C++ operators, and
// std::min and std::max (b < a ? b : a, a < b ? b : a) with their choices on ties and NaN.
double scalarMin (double a, double b) { return b < a ? b : a; }
double scalarMax (double a, double b) { return a < b ? b : a; }

template <typename T>
using LaneType = decltype (std::declval<T>().a);

// The scalar forms (one lane, V = double) are in the table too: they are the engine's own
// overloads, which need not be the plain expressions.
template <typename V>
void expectEveryLaneWiseOperation (const std::vector<Operands<double>>& cases)
{
    using namespace korvalent;

    // The C++ operators: the same expression on lanes and on doubles.
    const auto sameForm = [&cases] (const char* name, NaNs nans, auto op)
    { expectScalarBitsInEveryLane<V> (name, nans, op, op, cases); };
    const auto arithmetic = NaNs::anyForArithmetic;
    const auto moves = NaNs::exactForMoves;
    sameForm ("a + b", arithmetic, [] (auto x) { return x.a + x.b; });
    sameForm ("a - b", arithmetic, [] (auto x) { return x.a - x.b; });
    sameForm ("a * b", arithmetic, [] (auto x) { return x.a * x.b; });
    sameForm ("a / b", arithmetic, [] (auto x) { return x.a / x.b; });
    sameForm ("a + s", arithmetic, [] (auto x) { return x.a + x.s; });
    sameForm ("a - s", arithmetic, [] (auto x) { return x.a - x.s; });
    sameForm ("a * s", arithmetic, [] (auto x) { return x.a * x.s; });
    sameForm ("a / s", arithmetic, [] (auto x) { return x.a / x.s; });
    sameForm ("s + a", arithmetic, [] (auto x) { return x.s + x.a; });
    sameForm ("s - a", arithmetic, [] (auto x) { return x.s - x.a; });
    sameForm ("s * a", arithmetic, [] (auto x) { return x.s * x.a; });
    sameForm ("s / a", arithmetic, [] (auto x) { return x.s / x.a; });
    sameForm ("-a", moves, [] (auto x) { return -x.a; });
    sameForm ("a += b", arithmetic,
              [] (auto x)
              {
                  auto y = x.a;
                  y += x.b;
                  return y;
              });
    sameForm ("a *= s", arithmetic,
              [] (auto x)
              {
                  auto y = x.a;
                  y *= x.s;
                  return y;
              });
    sameForm ("a < b", moves, [] (auto x) { return x.a < x.b; });
    sameForm ("a > b", moves, [] (auto x) { return x.a > x.b; });
    sameForm ("a < s", moves, [] (auto x) { return x.a < x.s; });
    sameForm ("a > s", moves, [] (auto x) { return x.a > x.s; });
    sameForm ("load (store (a))", moves,
              [] (auto x)
              {
                  double lanes[8];
                  store (lanes, x.a);
                  return load<LaneType<decltype (x)>> (lanes);
              });

    // The engine's routines against the scalar operations they stand for.
    const auto check = [&cases] (const char* name, NaNs nans, auto laneOp, auto scalarOp)
    { expectScalarBitsInEveryLane<V> (name, nans, laneOp, scalarOp, cases); };
    check (
        "above (a, b)", moves, [] (auto x) { return above (x.a, x.b); }, [] (auto x) { return x.a > x.b; });
    check (
        "select (a < b, b, c)", moves, [] (auto x) { return select (x.a < x.b, x.b, x.c); },
        [] (auto x) { return x.a < x.b ? x.b : x.c; });
    if constexpr (widthOf < V >> 1)
        check (
            "select ((a < b) | (c > s), a, c)", moves,
            [] (auto x) { return select ((x.a < x.b) | (x.c > x.s), x.a, x.c); },
            [] (auto x) { return x.a < x.b || x.c > x.s ? x.a : x.c; });
    check (
        "select (above (a, b), c, s), whenAbove for scalars", moves,
        [] (auto x)
        {
            using T = LaneType<decltype (x)>;
            if constexpr (std::is_same_v<T, double>)
                return whenAbove (x.a, x.b, x.c, x.s);
            else
                return select (above (x.a, x.b), x.c, splatTo<T> (x.s));
        },
        [] (auto x) { return x.a > x.b ? x.c : x.s; });
    check (
        "splatTo (s)", moves, [] (auto x) { return splatTo<LaneType<decltype (x)>> (x.s); },
        [] (auto x) { return x.s; });
    check (
        "minOf (a, b)", moves, [] (auto x) { return minOf (x.a, x.b); }, [] (auto x) { return scalarMin (x.a, x.b); });
    check (
        "maxOf (a, b)", moves, [] (auto x) { return maxOf (x.a, x.b); }, [] (auto x) { return scalarMax (x.a, x.b); });
    check (
        "clampOf (a, b, c)", moves, [] (auto x) { return clampOf (x.a, x.b, x.c); },
        [] (auto x) { return scalarMin (scalarMax (x.a, x.b), x.c); });
    check (
        "absOf (a)", moves, [] (auto x) { return absOf (x.a); }, [] (auto x) { return std::fabs (x.a); });
    // The vector build has no eight-lane root: nothing takes one.
    if constexpr (widthOf<V> < 8 || ! KORVALENT_VECTOR_LANES)
        check (
            "sqrtOf (a)", arithmetic, [] (auto x) { return sqrtOf (x.a); }, [] (auto x) { return std::sqrt (x.a); });
    check (
        "follow (a, b, c)", arithmetic,
        [] (auto x)
        {
            auto y = x.a;
            follow (y, x.b, x.c);
            return y;
        },
        [] (auto x) { return x.a + x.c * (x.b - x.a); });
    check (
        "followRiseFall (a, b, c, s)", arithmetic,
        [] (auto x)
        {
            auto y = x.a;
            followRiseFall (y, x.b, x.c, splatTo<LaneType<decltype (x)>> (x.s));
            return y;
        },
        [] (auto x) { return x.a + (x.b > x.a ? x.c : x.s) * (x.b - x.a); });

    // The lane mathematics against its own scalar form.
    if constexpr (widthOf < V >> 1)
    {
        check (
            "tanhOf (a)", arithmetic, [] (auto x) { return tanhOf (x.a); }, [] (auto x) { return tanhOf (x.a); });
        check (
            "tanOf (a)", arithmetic, [] (auto x) { return tanOf (x.a); }, [] (auto x) { return tanOf (x.a); });
    }
}

template <typename V>
void expectEveryOperationAcrossLanes (const std::vector<Operands<double>>& cases)
{
    using namespace korvalent;
    constexpr int n = widthOf<V>;
    const auto check = [&cases] (const char* name, NaNs nans, auto laneOp, auto scalarOp)
    { expectScalarBitsAcrossLanes<V> (name, nans, laneOp, scalarOp, cases); };
    const auto arithmetic = NaNs::anyForArithmetic;
    const auto moves = NaNs::exactForMoves;

    check (
        "sumOfLanes (a)", arithmetic, [] (auto x) { return sumOfLanes (x.a); },
        [] (LaneArrays x)
        {
            double sum = x.a[0];
            for (int i = 1; i < x.n; ++i)
                sum += x.a[i];
            return sum;
        });
    check (
        "largestLane (a)", moves, [] (auto x) { return largestLane (x.a); },
        [] (LaneArrays x)
        {
            double largest = x.a[0];
            for (int i = 1; i < x.n; ++i)
                largest = scalarMax (largest, x.a[i]);
            return largest;
        });
    check (
        "anyBitsDiffer (a, d)", moves, [] (auto x) { return anyBitsDiffer (x.a, x.d); },
        [] (LaneArrays x)
        {
            bool differ = false;
            for (int i = 0; i < x.n; ++i)
                differ = differ || ! sameBits (x.a[i], x.d[i]);
            return differ;
        });
    check (
        "anyBitsDiffer (a, a)", moves, [] (auto x) { return anyBitsDiffer (x.a, x.a); },
        [] (LaneArrays) { return false; });
    check (
        "everyLane (a < inf)", moves, [] (auto x) { return lanemath::everyLane ((MaskOf<V>) (x.a < inf)); },
        [] (LaneArrays x)
        {
            bool all = true;
            for (int i = 0; i < x.n; ++i)
                all = all && x.a[i] < inf;
            return all;
        });
    // The vector build has these for two and four lanes only (everyLane joins an Octet's
    // halves first).
    if constexpr (n < 8 || ! KORVALENT_VECTOR_LANES)
    {
        check (
            "anyLane (a < d)", moves, [] (auto x) { return anyLane (x.a < x.d); },
            [] (LaneArrays x)
            {
                bool any = false;
                for (int i = 0; i < x.n; ++i)
                    any = any || x.a[i] < x.d[i];
                return any;
            });
        check (
            "allLanes (a < inf)", moves, [] (auto x) { return allLanes (x.a < inf); },
            [] (LaneArrays x)
            {
                bool all = true;
                for (int i = 0; i < x.n; ++i)
                    all = all && x.a[i] < inf;
                return all;
            });
    }
    if constexpr (n < 8)
        check (
            "join (a, b)", moves, [] (auto x) { return join (x.a, x.b); },
            [] (LaneArrays x)
            {
                std::vector<double> lanes (x.a, x.a + x.n);
                lanes.insert (lanes.end(), x.b, x.b + x.n);
                return lanes;
            });
    if constexpr (n > 2)
    {
        check (
            "lowHalf (a)", moves, [] (auto x) { return lowHalf (x.a); },
            [] (LaneArrays x) { return std::vector<double> (x.a, x.a + x.n / 2); });
        check (
            "highHalf (a)", moves, [] (auto x) { return highHalf (x.a); },
            [] (LaneArrays x) { return std::vector<double> (x.a + x.n / 2, x.a + x.n); });
    }
}
} // namespace

TEST (Lanes, EveryOperationGivesTheScalarBitsInEveryLaneAtEveryWidth)
{
    const auto cases = allCases();
    expectEveryLaneWiseOperation<double> (cases);
    expectEveryLaneWiseOperation<Stereo> (cases);
    expectEveryLaneWiseOperation<Quad> (cases);
    expectEveryLaneWiseOperation<Octet> (cases);
    expectEveryOperationAcrossLanes<Stereo> (cases);
    expectEveryOperationAcrossLanes<Quad> (cases);
    expectEveryOperationAcrossLanes<Octet> (cases);
}
