// The 16-sample control tick: effective gains, then the target designs of the
// shelves, the compensation peak and the bells. All transcendental work of
// the band filters happens here, never per sample.

#include "KorvalentDSP.h"
#include "KorvalentDSPMath.h"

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
// 2 sqrt(A) sin(w0) / q.
void designShelfBiquad (std::array<double, 25>& biquad, int slot, bool highShelf, double frequencyHz, double gainDb,
                        double q, double fs) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * frequencyHz / fs;
    const double cosW = std::cos (w0);
    const double alphaTerm = 2.0 * std::sqrt (a) * std::sin (w0) / q;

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

double audioShelfG (double frequencyHz, double fs) noexcept
{
    const double t = std::tan (pi * clampValue (frequencyHz, 20.0, 0.45 * fs) / fs);
    return clip (t / safeDivisor (1.0 + t));
}
} // namespace

void KorvalentDSP::runControlTick() noexcept
{
    updateSmartSelection();
    applySmartLaws();
    designShelvesAndPeak();
    designBells();
    tickCounter = 0;
}

void KorvalentDSP::designShelvesAndPeak() noexcept
{
    const double fs = engineSampleRate;
    const double bassDb = effectiveGainDb[0];
    const double highDb = effectiveGainDb[3];

    // Compensation: a broad dip under a bass boost, a smaller lift under a cut.
    const double compensationDb = bassDb > 0.0 ? -0.105 * bassDb : 0.055 * std::abs (bassDb);
    effectiveCompensationDb = compensationDb;
    double compensationQ = 0.34 * (1.0 + smoothStep (clip (std::abs (bassDb) / 8.0)) * (bassDb >= 0.0 ? 0.12 : 0.42));
    compensationQ = compensationQ < 0.18 ? 0.18 : std::min (compensationQ, 12.0);

    // Bass display shelf (slot 0).
    designShelfBiquad (targetBiquad, bassDisplaySlot, false, std::min (0.45 * fs, 64.0), bassDb,
                       displayShelfQ (0.7, bassDb, 0.16, 1.05), fs);

    // Bass audio shelf.
    targetShelfG[0] = audioShelfG (64.0, fs);
    targetShelfA[0] = audioShelfA (bassDb);

    // Compensation peak (slot 1), in the audio path.
    {
        const double a = std::pow (10.0, compensationDb / 40.0);
        const double w0 = 2.0 * pi * std::min (0.45 * fs, 170.0) / fs;
        const double alpha = std::sin (w0) / (2.0 * compensationQ);
        const double cosW = std::cos (w0);
        storeBiquad (targetBiquad, compensationSlot, 1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a,
                     -2.0 * cosW, 1.0 - alpha / a);
    }

    // High display shelf (slot 4).
    designShelfBiquad (targetBiquad, highDisplaySlot, true, std::min (0.45 * fs, 8100.0), highDb,
                       displayShelfQ (0.64, highDb, 0.14, 0.95), fs);

    // High audio shelf.
    targetShelfG[1] = audioShelfG (8100.0, fs);
    targetShelfA[1] = audioShelfA (highDb);
}

void KorvalentDSP::designBells() noexcept
{
    const double fs = engineSampleRate;
    const double centres[2] = { smoothedLowMidCentreHz, smoothedMidCentreHz };

    for (size_t b = 0; b < 2; ++b)
    {
        const double q = clampValue (bellQ[b], 0.18, 12.0);
        targetBellG[b] = std::tan (pi * clampValue (centres[b], 20.0, 0.45 * fs) / fs);
        targetBellK[b] = 1.0 / q;
        // The band-pass peaks at q, so this term makes the bell peak exactly G dB.
        targetBellGainTerm[b] = (std::pow (10.0, effectiveGainDb[b + 1] / 20.0) - 1.0) / q;
    }
}
} // namespace korvalent
