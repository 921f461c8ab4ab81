#pragma once

// The 64-band perceptual analyser of the plug-in's output ("Truth Graph"): band-pass
// filters and energy followers per sample, about 90 output steps a second that publish
// level, perceived level and audibility per band under a sequence counter.
//
// Why it runs in chunks: each band's filter and follower form a recursion from sample to
// sample, and 64 of them per sample cost more in loads and stores of their states than in
// arithmetic. The block loop therefore only queues the mono samples; the bands then run four
// at a time (one lane each) over the queued chunk with their states in registers, keeping
// the largest energy per sample, and the mean power and peak energy follow sample by sample
// after them. Every value is the one the sample-by-sample order gives: the bands do not
// depend on one another, and the largest of the energies is the same whatever order they are
// compared in. The chunk is cut at every output step, so each step sees exactly the samples
// before it, and at the end of every block, so no state waits between blocks.

#include "engine/Inlining.h"
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <limits>

namespace korvalent
{
// The three published arrays as the editor copies them.
struct PerceptualTruthArrays
{
    std::array<float, KorvalentAudioProcessor::perceptualBandCount> level {};
    std::array<float, KorvalentAudioProcessor::perceptualBandCount> perceived {};
    std::array<float, KorvalentAudioProcessor::perceptualBandCount> audibility {};
};

// Copies the published arrays without waiting: up to three copies checked by the sequence
// counter, then one unchecked (a writer that never lets go shows at worst one mixed frame).
// Returns whether the copy that was kept passed the check.
bool copyPerceptualTruthArrays (const KorvalentAudioProcessor& processor, PerceptualTruthArrays& arrays) noexcept;

// Band k's centre frequency at the analyser rate (20 Hz to 20 kHz in 64 equal ratios,
// never above 0.45 of the rate).
double perceptualBandCentreHz (int band, double analyserSampleRate) noexcept;

// The analyser rate for a host rate.
double perceptualTruthRate (double hostSampleRate) noexcept;

//==============================================================================
// The audio thread's side, inlined into the block loop.


// The largest of a group's lanes, as the four lanes of a Quad.
inline Quad largestAsQuad (Quad x) noexcept { return x; }
inline Quad largestAsQuad (Octet x) noexcept { return maxOf (lowHalf (x), highHalf (x)); }

// Runs the bands in groups of `Groups` vectors V (four or eight lanes) over the n queued
// samples (after the two samples of history at the front of the queue); peaks holds one Quad
// per sample, the largest energy of the groups done so far. Energies are never negative nor
// -0.0, and a chunk with a non-finite value is run again (below), so the largest is the same
// whichever order the energies are compared in.
template <typename V, int Groups, bool checkFinite>
KORVALENT_ALWAYS_INLINE void runPerceptualBandGroup (KorvalentAudioProcessor& p, int firstBand, int n,
                                                     bool firstGroup) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    const auto& coefficients = p.perceptualBandCoefficients;
    auto& states = p.perceptualBandStates;
    const double* input = p.perceptualPendingInput.data();
    double* peaks = p.perceptualChunkPeaks.data();

    V b0[(size_t) Groups], b2[(size_t) Groups], a1[(size_t) Groups], a2[(size_t) Groups], y1[(size_t) Groups],
        y2[(size_t) Groups], energy[(size_t) Groups];

    for (int q = 0; q < Groups; ++q)
    {
        const int band = firstBand + lanes * q;
        b0[q] = load<V> (coefficients[0].data() + band);
        b2[q] = load<V> (coefficients[1].data() + band);
        a1[q] = load<V> (coefficients[2].data() + band);
        a2[q] = load<V> (coefficients[3].data() + band);
        y1[q] = load<V> (states[2].data() + band);
        y2[q] = load<V> (states[3].data() + band);
        energy[q] = load<V> (p.perceptualBandEnergy.data() + band);
    }

    const V rise = splatTo<V> (p.perceptualRates[0]);
    const V fall = splatTo<V> (p.perceptualRates[2]);
    const V infinity = splatTo<V> (std::numeric_limits<double>::infinity());
    const V limitSquared = splatTo<V> (64.0), zero = splatTo<V> (0.0);

    for (int i = 0; i < n; ++i)
    {
        const V x = splatTo<V> (input[i + 2]);
        const V x2 = splatTo<V> (input[i]);
        V largest = zero;

        for (int q = 0; q < Groups; ++q)
        {
            V y = b0[q] * x + b2[q] * x2 - a1[q] * y1[q] - a2[q] * y2[q];
            // A non-finite output (compared false) counts as silence, in the state too.
            if constexpr (checkFinite)
                y = select<V> (absOf (y) < infinity, y, zero);
            y2[q] = y1[q];
            y1[q] = y;

            // The square of y limited to +-8: rounding is monotonic and 64 is exact, so
            // this is the square of the limited value to the bit.
            const V v2 = minOf (y * y, limitSquared);
            followRiseFall (energy[q], v2, rise, fall);
            largest = maxOf (largest, energy[q]);
        }

        const Quad peak = largestAsQuad (largest);
        store (peaks + 4 * i, firstGroup ? peak : maxOf (load<Quad> (peaks + 4 * i), peak));
    }

    for (int q = 0; q < Groups; ++q)
    {
        const int band = firstBand + lanes * q;
        store (states[2].data() + band, y1[q]);
        store (states[3].data() + band, y2[q]);
        store (p.perceptualBandEnergy.data() + band, energy[q]);
    }
}

// Analyses the queued samples: the bands, then the mean power and the peak band energy
// sample by sample; the last two samples stay at the front of the queue as history. Wide is
// the widest lanes of the loop's build: Quad, or Octet in the AVX-512 build.
template <typename Wide = Quad>
KORVALENT_ALWAYS_INLINE void analysePendingPerceptualTruth (KorvalentAudioProcessor& p) noexcept
{
    const int n = p.perceptualPendingCount;

    if (n <= 0)
        return;

    // Sixteen bands per pass: enough independent recursions to hide each one's latency, few
    // enough that their states stay in registers.
    constexpr int bands = KorvalentAudioProcessor::perceptualBandCount;
    constexpr int bandsPerPass = 16;
    constexpr int groupsPerPass = bandsPerPass / (int) (sizeof (Wide) / sizeof (double));

    // The band filters are stable and their input is the bounded output, so the chunk first
    // runs without the per-sample test for non-finite values. A recursion that did go
    // non-finite stays so to the chunk's end; then the chunk runs again from the saved states
    // with the test, which gives exactly what testing every sample gives.
    auto& states = p.perceptualBandStates;
    const auto savedOutputs = states[2], savedPreviousOutputs = states[3];
    const auto savedEnergy = p.perceptualBandEnergy;

    for (int band = 0; band < bands; band += bandsPerPass)
        runPerceptualBandGroup<Wide, groupsPerPass, false> (p, band, n, band == 0);

    bool finite = true;
    for (size_t band = 0; band < (size_t) bands; ++band)
        finite = finite && std::isfinite (states[2][band]) && std::isfinite (states[3][band]);

    if (! finite)
    {
        states[2] = savedOutputs;
        states[3] = savedPreviousOutputs;
        p.perceptualBandEnergy = savedEnergy;

        for (int band = 0; band < bands; band += bandsPerPass)
            runPerceptualBandGroup<Wide, groupsPerPass, true> (p, band, n, band == 0);
    }

    const auto& rates = p.perceptualRates;
    double* input = p.perceptualPendingInput.data();
    const double* peaks = p.perceptualChunkPeaks.data();
    double power = p.perceptualMeanPower;
    double peakEnergy = p.perceptualPeakBandEnergy;

    for (int i = 0; i < n; ++i)
    {
        const double x = input[i + 2];
        followRiseFall (power, x * x, rates[0], rates[1]);

        const double largest = maxOf (largestLane (load<Quad> (peaks + 4 * i)), 1.0e-9);
        followRiseFall (peakEnergy, largest, rates[3], rates[4]);
    }

    p.perceptualMeanPower = power;
    p.perceptualPeakBandEnergy = peakEnergy;

    // Every band saw the same inputs: their input history is the chunk's last two samples.
    input[0] = input[n];
    input[1] = input[n + 1];
    p.perceptualBandStates[0].fill (input[1]);
    p.perceptualBandStates[1].fill (input[0]);
    p.perceptualPendingCount = 0;
}

// One output pair into the queue; the queue is analysed when full and at the output step,
// which then runs.
template <typename Wide = Quad>
KORVALENT_ALWAYS_INLINE void feedPerceptualTruth (KorvalentAudioProcessor& p, float left, float right) noexcept
{
    // The mono mean is taken in single precision, then analysed in double.
    p.perceptualPendingInput[static_cast<size_t> (2 + p.perceptualPendingCount++)] =
        static_cast<double> ((left + right) * 0.5f);

    const bool outputStep = ++p.perceptualHopCounter >= p.perceptualHopLength;

    if (outputStep || p.perceptualPendingCount == KorvalentAudioProcessor::perceptualChunkLength)
    {
        analysePendingPerceptualTruth<Wide> (p);

        if (outputStep)
        {
            p.perceptualHopCounter = 0;
            p.runPerceptualTruthOutputStep();
        }
    }
}
} // namespace korvalent
