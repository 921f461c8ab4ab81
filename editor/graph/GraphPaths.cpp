// The response graph's curves and gap regions, built on the 220-point sweep (see GraphPaths.h).

#include "editor/graph/GraphPaths.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace GraphPaths
{
namespace
{
using GraphMath::sweepFrequency;
using GraphMath::sweepPoints;
using GraphMath::sweepPosition;

using Values = std::array<float, (size_t) sweepPoints>;

// The high-pass floor sits just above -10 dB, the level that dbToPlotY puts on the bottom edge, so
// the bass curve hides its high-pass tail before that tail lies flat along the edge.
constexpr float hpfFloorDb = -9.985f; // the bass curve hides what the high-pass pushes below this
constexpr float lpfFloorDb = -9.95f;  // the high curve ends at this level

// Maps a sweep index to x using the sweep's own position, so every curve built here shares the
// same x values for the same index.
float sweepX (juce::Rectangle<float> plot, int index) noexcept { return plot.getX() + plot.getWidth() * sweepPosition (index); }

template <typename ValueAt>
Values sweep (ValueAt&& valueAt)
{
    // Value-initialised, so the whole array is zeroed before the sweep fills it.
    Values values {};

    for (int i = 0; i < sweepPoints; ++i)
        values[(size_t) i] = valueAt (sweepFrequency (i));

    return values;
}

// With startNew false, the first point joins the current subpath instead of starting a new one.
void addForward (juce::Path& path, juce::Rectangle<float> plot, const Values& values, int count, bool startNew)
{
    for (int i = 0; i < count; ++i)
    {
        const juce::Point<float> point (sweepX (plot, i), dbToPlotY (plot, values[(size_t) i]));

        if (i == 0 && startNew)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}

// Walks right to left, so after addForward the outline returns along the second curve and ends
// above the first curve's start.
void addBackward (juce::Path& path, juce::Rectangle<float> plot, const Values& values, int count)
{
    for (int i = count - 1; i >= 0; --i)
        path.lineTo (sweepX (plot, i), dbToPlotY (plot, values[(size_t) i]));
}

juce::Path openCurve (juce::Rectangle<float> plot, const Values& values)
{
    juce::Path path;
    addForward (path, plot, values, sweepPoints, true);
    return path;
}

// Draws forward along the first curve and back along the second, then closes the shape to the
// first point. Only the first count points of each curve are used.
juce::Path closedRegion (juce::Rectangle<float> plot, const Values& forward, const Values& backward, int count)
{
    juce::Path path;
    addForward (path, plot, forward, count, true);
    addBackward (path, plot, backward, count);
    path.closeSubPath();
    return path;
}

bool lowPassActive (const State& state) noexcept { return state.lpfAmount > 0.001f; }

// Above the low-pass cutoff a high curve never rises again: each value is held at or below the
// running minimum of the values before it (from +10 dB).
struct RunningMinimum
{
    // minimum starts at +10 dB, the top edge, so the first held value is capped there. Example
    // with position 0.5: values 2, 3, 1, 4 at positions from 0.5 on become 2, 2, 1, 1.
    float position, minimum = 10.0f;

    float apply (int index, float value) noexcept
    {
        // Points left of the cutoff pass unchanged and leave the minimum alone.
        if (sweepPosition (index) >= position)
        {
            value = std::min (value, minimum);
            minimum = value;
        }

        return value;
    }
};

// A paint asks for most sweeps twice, once for a curve and once for the region beside it: the
// last few are kept with their inputs (message thread only).
enum class Sweep
{
    high,
    bass,
    nominalBell,
    actualBell
};

struct SweepInputs
{
    Sweep kind;
    State state;
    // a to e carry a sweep's float arguments and band its band. Unused ones stay zero, so two
    // sweeps match only when kind and every argument match.
    float a, b, c, d, e;
    int band;
};

template <typename Compute>
const Values& memoised (const SweepInputs& inputs, Compute&& compute)
{
    struct Entry
    {
        SweepInputs inputs;
        Values values;
    };
    // The eight entries form a ring. next is the slot the next miss overwrites and used counts the
    // filled slots, up to 8. A hit does not move its entry, so the ninth distinct request evicts
    // the oldest one computed.
    static std::array<Entry, 8> entries {};
    static size_t next = 0;
    static size_t used = 0;

    // Entries are matched by raw bytes. That is why inputsOf zeroes the whole struct, padding
    // included, before it sets any field.
    for (size_t i = 0; i < used; ++i)
        if (std::memcmp (&entries[i].inputs, &inputs, sizeof (SweepInputs)) == 0)
            return entries[i].values;

    // The returned reference points into static storage and stays valid only until a later miss
    // reuses that slot.
    auto& entry = entries[next];
    std::memcpy (&entry.inputs, &inputs, sizeof (SweepInputs));
    entry.values = compute();
    next = (next + 1) % entries.size();
    used = std::min (used + 1, entries.size());
    return entry.values;
}

SweepInputs inputsOf (Sweep kind, const State* state, float a, float b = 0.0f, float c = 0.0f, float d = 0.0f,
                      float e = 0.0f, int band = 0)
{
    SweepInputs inputs;
    // A null state leaves the state field all zero bytes, so a nominal bell's key depends only on
    // its own five floats.
    std::memset (static_cast<void*> (&inputs), 0, sizeof (inputs)); // padding too: equal inputs compare equal
    inputs.kind = kind;
    if (state != nullptr)
        inputs.state = *state;
    inputs.a = a;
    inputs.b = b;
    inputs.c = c;
    inputs.d = d;
    inputs.e = e;
    inputs.band = band;
    return inputs;
}

// Returns a copy, so the caller's values survive later misses that overwrite the cached slot.
Values highValues (const State& state, float gainDb)
{
    return memoised (inputsOf (Sweep::high, &state, gainDb),
                     [&] { return sweep ([&] (float f) { return GraphMath::highCurveDb (state, f, gainDb); }); });
}

Values bassValues (const State& state, float gainDb)
{
    return memoised (inputsOf (Sweep::bass, &state, gainDb),
                     [&] { return sweep ([&] (float f) { return GraphMath::bassCurveDb (state, f, gainDb); }); });
}

Values nominalBellValues (float gainDb, float centreHz, float q, float sampleRate, float blend)
{
    return memoised (inputsOf (Sweep::nominalBell, nullptr, gainDb, centreHz, q, sampleRate, blend),
                     [&]
                     {
                         return sweep ([&] (float f)
                                       { return GraphMath::nominalBellDb (gainDb, centreHz, q, sampleRate, blend, f); });
                     });
}

Values actualBellValues (const State& state, int band)
{
    // The band goes in the band field and the five floats stay zero, so each band gets its own
    // entry.
    return memoised (inputsOf (Sweep::actualBell, &state, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, band),
                     [&] { return sweep ([&] (float f) { return GraphMath::actualBellContributionDb (state, band, f); }); });
}
} // namespace

float frequencyToPlotX (juce::Rectangle<float> plot, float frequencyHz) noexcept
{
    return plot.getX() + plot.getWidth() * GraphMath::frequencyPosition (frequencyHz);
}

float dbToPlotY (juce::Rectangle<float> plot, float db) noexcept
{
    // The plot spans 20 dB, and the level is clamped first. With plotArea, 0 dB lands at 77 +
    // 11.45 * 10 = 191.5, and -12 dB lands on the bottom edge at 306.
    return plot.getY() + (plot.getHeight() / 20.0f) * (10.0f - juce::jlimit (-10.0f, 10.0f, db));
}

juce::Path makeActualBandContributionPath (juce::Rectangle<float> plot, const State& state, int band)
{
    return openCurve (plot, actualBellValues (state, band));
}

juce::Path makeNominalPeakContributionPath (juce::Rectangle<float> plot, float gainDb, float centreHz, float q,
                                            float sampleRate, float blend)
{
    return openCurve (plot, nominalBellValues (gainDb, centreHz, q, sampleRate, blend));
}

juce::Path makePeakDynamicFillPath (juce::Rectangle<float> plot, const State& state, int band, float nominalGainDb,
                                    float centreHz, float nominalQ)
{
    return closedRegion (plot,
                         actualBellValues (state, band),
                         nominalBellValues (nominalGainDb, centreHz, nominalQ, state.sampleRate, state.eqBlendValue),
                         sweepPoints);
}

juce::Path makeBassCurvePath (juce::Rectangle<float> plot, const State& state, float gainDb)
{
    // The tail is hidden only while the high-pass is on. Without it, levels below -10 dB are drawn
    // along the bottom edge.
    const auto values = bassValues (state, gainDb);
    const auto highPassActive = state.hpfAmount > 0.001f;

    juce::Path path;
    bool started = false, hiddenBefore = false;
    float lastHiddenX = 0.0f;

    for (int i = 0; i < sweepPoints; ++i)
    {
        const juce::Point<float> point (sweepX (plot, i), dbToPlotY (plot, values[(size_t) i]));

        // Hidden points are skipped even after the curve has started, so a later dip joins the
        // visible points on either side directly. Only hidden points before the first visible one
        // are remembered.
        if (highPassActive && values[(size_t) i] <= hpfFloorDb)
        {
            if (! started)
            {
                hiddenBefore = true;
                lastHiddenX = point.x;
            }

            continue;
        }

        if (started)
        {
            path.lineTo (point);
            continue;
        }

        // The first visible point: the curve rises out of the bottom edge below the last hidden one.
        if (hiddenBefore)
        {
            // Example: values -12, -11, -5 at indices 0 to 2 hide the first two. The path starts
            // at index 1's x on the bottom edge and rises to index 2. If no point is visible, the
            // path stays empty.
            path.startNewSubPath (lastHiddenX, plot.getBottom());
            path.lineTo (point);
        }
        else
        {
            path.startNewSubPath (point);
        }

        started = true;
    }

    return path;
}

juce::Path makeHighCurvePath (juce::Rectangle<float> plot, const State& state, float gainDb)
{
    // A local copy, so the held values written below do not reach the cache.
    auto values = highValues (state, gainDb);
    const auto lowPass = lowPassActive (state);
    RunningMinimum held { GraphMath::frequencyPosition (state.lpfCutoffHz) };

    juce::Path path;

    for (int i = 0; i < sweepPoints; ++i)
    {
        auto& value = values[(size_t) i];

        if (lowPass)
            value = held.apply (i, value);

        const auto x = sweepX (plot, i);

        // The curve ends at the first held value at or below the floor. If that is index 0, the
        // path stays empty.
        if (lowPass && value <= lpfFloorDb)
        {
            // End with a short line down to the crossing of -9.95 dB.
            if (i > 0)
            {
                const auto previous = values[(size_t) i - 1];

                if (previous > lpfFloorDb)
                {
                    // value is already below previous, so the difference is negative. The clamp
                    // keeps it non-zero and bounded. Example: previous -8 and value -12 give s =
                    // -1.95 / -4 = 0.4875 of the way to this point.
                    const auto divisor = juce::jlimit (-1000.0f, -0.000001f, value - previous);
                    const auto s = juce::jlimit (0.0f, 1.0f, (lpfFloorDb - previous) / divisor);
                    const auto previousX = sweepX (plot, i - 1);
                    path.lineTo (previousX + s * (x - previousX), dbToPlotY (plot, lpfFloorDb));
                }
            }

            break;
        }

        if (i == 0)
            path.startNewSubPath (x, dbToPlotY (plot, value));
        else
            path.lineTo (x, dbToPlotY (plot, value));
    }

    return path;
}

juce::Path makeBassGapFillPath (juce::Rectangle<float> plot, const State& state, float nominalGainDb)
{
    return closedRegion (plot, bassValues (state, state.bandGainDb[0]), bassValues (state, nominalGainDb), sweepPoints);
}

juce::Path makeHighGapFillPath (juce::Rectangle<float> plot, const State& state, float nominalGainDb)
{
    auto effective = highValues (state, state.bandGainDb[3]);
    auto nominal = highValues (state, nominalGainDb);
    const auto lowPass = lowPassActive (state);
    const auto cutoffPosition = GraphMath::frequencyPosition (state.lpfCutoffHz);
    // Each curve keeps its own running minimum, so holding one curve never lowers the other.
    RunningMinimum heldEffective { cutoffPosition }, heldNominal { cutoffPosition };

    int count = sweepPoints;

    if (lowPass)
    {
        for (int i = 0; i < sweepPoints; ++i)
        {
            auto& e = effective[(size_t) i];
            auto& n = nominal[(size_t) i];
            e = heldEffective.apply (i, e);
            n = heldNominal.apply (i, n);

            // The region ends at the first index where either curve reaches the floor. Without a
            // low-pass, nothing is held and all points are used.
            if (e <= lpfFloorDb || n <= lpfFloorDb)
            {
                count = i;
                break;
            }
        }
    }

    // Fewer than three points cannot enclose an area. Example: a floor crossing at index 2 gives
    // count 2 and an empty path.
    if (count < 3)
        return {};

    return closedRegion (plot, effective, nominal, count);
}
} // namespace GraphPaths
