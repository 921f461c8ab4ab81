// The 16-sample control tick: smart selection and effective gains, then the target designs
// of the shelves, the compensation peak and the bells. All transcendental work of
// the band filters happens here, never per sample.

#include "engine/SmartCentreSelection.h"

#include <cmath>

namespace korvalent
{
using namespace dspmath;

namespace
{
constexpr int bassDisplaySlot = 0;
constexpr int highDisplaySlot = 4;

void storeBiquad (std::array<double, 25>& biquad, int slot, double b0, double b1, double b2, double a0, double a1,
                  double a2) noexcept
{
    const double n = 1.0 / safeDivisor (a0);
    const auto s = static_cast<size_t> (slot);
    biquad[s] = b0 * n;
    biquad[5 + s] = b1 * n;
    biquad[10 + s] = b2 * n;
    biquad[15 + s] = a1 * n;
    biquad[20 + s] = a2 * n;
}

// Display shelves: the standard shelving biquads, with the alpha term
// 2 sqrt(A) sin(w0) / q; w0 is fixed by the rate, so its sine and cosine come in.
void designShelfBiquad (std::array<double, 25>& biquad, int slot, bool highShelf, double sinW, double cosW,
                        double gainDb, double q) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alphaTerm = 2.0 * std::sqrt (a) * sinW / q;

    if (highShelf)
        storeBiquad (biquad, slot, a * ((a + 1.0) + (a - 1.0) * cosW + alphaTerm),
                     -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW), a * ((a + 1.0) + (a - 1.0) * cosW - alphaTerm),
                     (a + 1.0) - (a - 1.0) * cosW + alphaTerm, 2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                     (a + 1.0) - (a - 1.0) * cosW - alphaTerm);
    else
        storeBiquad (biquad, slot, a * ((a + 1.0) - (a - 1.0) * cosW + alphaTerm),
                     2.0 * a * ((a - 1.0) - (a + 1.0) * cosW), a * ((a + 1.0) - (a - 1.0) * cosW - alphaTerm),
                     (a + 1.0) + (a - 1.0) * cosW + alphaTerm, -2.0 * ((a - 1.0) + (a + 1.0) * cosW),
                     (a + 1.0) + (a - 1.0) * cosW - alphaTerm);
}

// Shelf q widens with depth: boosts a little, cuts a lot.
double displayShelfQ (double base, double gainDb, double boostWidening, double cutWidening) noexcept
{
    const double widening = gainDb >= 0.0 ? boostWidening : cutWidening;
    return clampValue (base * (1.0 + smoothStep (clip (std::abs (gainDb) / 8.0)) * widening), 0.12, 4.0);
}

// Gain factor per first-order section: half the shelf's dB each.
double audioShelfA (double gainDb) noexcept { return std::pow (10.0, clampValue (gainDb, -18.0, 18.0) / 40.0); }

// Whether a design made for `designed` is stale for `current` (NaN is never current).
bool changed (double designed, double current) noexcept { return ! (designed == current); }
} // namespace

void KorvalentDSP::runControlTick() noexcept
{
    CandidateScores scores;
    scoreCandidates (scores);
    updateSmartSelection (scores);
    applySmartLaws (scores);
    designShelvesAndPeak();
    designBells();
    tickCounter = 0;
}

// Each design is a pure function of its gain (the rate is fixed between preparations),
// so it is redone only when that gain moved since the last tick.
void KorvalentDSP::designShelvesAndPeak() noexcept
{
    const double bassDb = effectiveGainDb[0];
    const double highDb = effectiveGainDb[3];

    if (changed (designedBassDb, bassDb))
    {
        designedBassDb = bassDb;
        coefficientsGliding = true;

        // Compensation: a broad dip under a bass boost, a smaller lift under a cut.
        const double compensationDb = bassDb > 0.0 ? -0.105 * bassDb : 0.055 * std::abs (bassDb);
        effectiveCompensationDb = compensationDb;
        double compensationQ =
            0.34 * (1.0 + smoothStep (clip (std::abs (bassDb) / 8.0)) * (bassDb >= 0.0 ? 0.12 : 0.42));
        compensationQ = compensationQ < 0.18 ? 0.18 : std::min (compensationQ, 12.0);

        // Bass display shelf (slot 0) at 64 Hz.
        designShelfBiquad (targetBiquad, bassDisplaySlot, false, designSinW0[0], designCosW0[0], bassDb,
                           displayShelfQ (0.7, bassDb, 0.16, 1.05));

        // Bass audio shelf.
        targetShelfG[0] = audioShelfG[0];
        targetShelfA[0] = audioShelfA (bassDb);

        // Compensation peak (slot 1) at 170 Hz, in the audio path.
        const double a = std::pow (10.0, compensationDb / 40.0);
        const double alpha = designSinW0[1] / (2.0 * compensationQ);
        const double cosW = designCosW0[1];
        storeBiquad (targetBiquad, compensationSlot, 1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a,
                     -2.0 * cosW, 1.0 - alpha / a);
    }

    if (changed (designedHighDb, highDb))
    {
        designedHighDb = highDb;
        coefficientsGliding = true;

        // High display shelf (slot 4) at 8100 Hz.
        designShelfBiquad (targetBiquad, highDisplaySlot, true, designSinW0[2], designCosW0[2], highDb,
                           displayShelfQ (0.64, highDb, 0.14, 0.95));

        // High audio shelf.
        targetShelfG[1] = audioShelfG[1];
        targetShelfA[1] = audioShelfA (highDb);
    }
}

void KorvalentDSP::designBells() noexcept
{
    const double fs = engineSampleRate;
    const double centres[2] = { smoothedLowMidCentreHz, smoothedMidCentreHz };

    for (size_t b = 0; b < 2; ++b)
    {
        const double gainDb = effectiveGainDb[b + 1];

        if (changed (designedBellCentreHz[b], centres[b]))
        {
            designedBellCentreHz[b] = centres[b];
            coefficientsGliding = true;
            targetBellG[b] = tanOf (pi * clampValue (centres[b], 20.0, 0.45 * fs) / fs);
        }

        if (changed (designedBellQ[b], bellQ[b]) || changed (designedBellGainDb[b], gainDb))
        {
            designedBellQ[b] = bellQ[b];
            designedBellGainDb[b] = gainDb;
            coefficientsGliding = true;

            const double q = clampValue (bellQ[b], 0.18, 12.0);
            targetBellK[b] = 1.0 / q;
            // The band-pass peaks at q, so this term makes the bell peak exactly G dB.
            targetBellGainTerm[b] = (std::pow (10.0, gainDb / 20.0) - 1.0) / q;
        }
    }
}
} // namespace korvalent
