// The perceptual analyser's preparation, clearing and output step, and the editor's copy
// of the published arrays. The per-sample part is inline in PerceptualAnalyser.h.

#include "engine/PerceptualAnalyser.h"

#include "engine/KorvalentDSPMath.h"

#include <algorithm>
#include <cmath>

namespace korvalent
{
namespace
{
constexpr int bandCount = KorvalentAudioProcessor::perceptualBandCount;

// Band edges in equal ratios: edge 0 is 20 Hz, edge 32 about 632 Hz and edge 64 is 20 kHz, so each
// band spans a ratio of 1000^(1/64), about 1.114.
double bandEdgeHz (int edge) noexcept { return 20.0 * std::pow (1000.0, static_cast<double> (edge) / 64.0); }

// C-weighting (poles at 20.6 Hz and 12200 Hz) as an amplitude, kept to 0.08..1.08.
double cWeight (double f) noexcept
{
    const double g = std::clamp (f, 10.0, 24000.0);
    const double s = g * g;
    // 424.36 and 1.4884e8 are the squares of the two pole frequencies, so r is already an
    // amplitude. At 1 kHz it is about 0.993.
    const double r = std::clamp (s * 1.4884e8 / std::clamp ((s + 424.36) * (s + 1.4884e8), 1.0e-12, 1.0e20), 1.0e-9, 10.0);
    // Adding 0.06 dB multiplies r by about 1.007, so 1 kHz reads about 1.0 before the clamp.
    return std::clamp (std::pow (10.0, (20.0 * std::log10 (r) + 0.06) / 20.0), 0.08, 1.08);
}

double regionWeight (double f) noexcept
{
    constexpr std::array<std::pair<double, double>, 8> below { { { 35.0, 0.90 },
                                                                 { 80.0, 0.96 },
                                                                 { 250.0, 1.00 },
                                                                 { 900.0, 1.02 },
                                                                 { 2500.0, 1.07 },
                                                                 { 5000.0, 1.12 },
                                                                 { 9000.0, 1.05 },
                                                                 { 14000.0, 0.96 } } };
    // The first limit above f wins, so the table must stay in ascending order. For example, 3000
    // Hz passes 2500 and gives 1.12.
    for (const auto& [limit, weight] : below)
        if (f < limit)
            return weight;

    return 0.88;
}

// The hearing floor as a power.
double hearingFloor (double f) noexcept
{
    constexpr std::array<std::pair<double, double>, 5> below { { { 28.0, -2.4 },
                                                                 { 40.0, -3.2 },
                                                                 { 55.0, -4.2 },
                                                                 { 80.0, -5.0 },
                                                                 { 160.0, -5.7 } } };
    // Ascending limits, as in regionWeight. 30 Hz gives 10^-3.2, and everything from 160 Hz up
    // gives 10^-6.4 below.
    for (const auto& [limit, exponent] : below)
        if (f < limit)
            return std::pow (10.0, exponent);

    return std::pow (10.0, -6.4);
}

// A target reached at once when it rises, approached by 5 % of the gap per step when it
// falls, and 0 once it is that small.
void holdAndDecay (double& smoothed, double target) noexcept
{
    if (target > smoothed)
        smoothed = target;
    else
        smoothed += (target - smoothed) * 0.05;

    // From 1 with a target of 0, about 117 falling steps pass before the value snaps to 0.
    if (smoothed < 0.0025)
        smoothed = 0.0;
}

// Entry j-1 is the weight of the neighbour j bands away. Lower neighbours mask more than upper
// ones at every distance.
constexpr std::array<double, 10> maskingFromBelow { 0.74, 0.54, 0.38, 0.27, 0.19, 0.13, 0.09, 0.06, 0.04, 0.028 };
constexpr std::array<double, 10> maskingFromAbove { 0.40, 0.23, 0.13, 0.075, 0.043, 0.025, 0.015, 0.009, 0.005, 0.003 };

// Masking of band k by up to ten neighbours on each side (those that exist).
double maskingGain (const KorvalentAudioProcessor::PerceptualBands& energies, int k, double clampedEnergy) noexcept
{
    double sum = 0.0;

    for (int j = 1; j <= 10; ++j)
    {
        if (k - j >= 0)
            sum += std::max (0.0, maskingFromBelow[(size_t) j - 1] * energies[(size_t) (k - j)] - 0.72 * clampedEnergy);

        if (k + j < bandCount)
            sum += std::max (0.0, maskingFromAbove[(size_t) j - 1] * energies[(size_t) (k + j)] - 0.86 * clampedEnergy);
    }

    // With no masking the gain is 1. A summed ratio of 5 gives 1/2.1, about 0.48, and from about
    // 6.3 up the 0.42 floor decides.
    return std::clamp (1.0 / (0.22 * std::clamp (sum / clampedEnergy, 0.0, 24.0) + 1.0), 0.42, 1.0);
}

// Level relative to the neighbours: the edge bands have one.
double contrastGain (const KorvalentAudioProcessor::PerceptualBands& energies, int k, double clampedEnergy) noexcept
{
    const auto e = [&energies] (int band) { return energies[(size_t) band]; };
    const double neighbours = k == 0 ? e (1) : k == bandCount - 1 ? e (bandCount - 2) : (e (k - 1) + e (k + 1)) / 2.0;
    const double ratio = std::clamp (clampedEnergy / std::clamp (neighbours, 1.0e-12, 1.0e9), 0.125, 8.0);
    // Equal energy gives 0.92 and eight times the neighbours gives about 1.08. An eighth gives
    // about 0.76, so the 0.78 bound decides.
    return std::clamp (0.18 * std::log10 (ratio) + 0.92, 0.78, 1.18);
}
} // namespace

// 44.1 kHz passes through unchanged, 768 kHz becomes 384 kHz, and anything below 8 kHz becomes 8
// kHz.
double perceptualTruthRate (double hostSampleRate) noexcept
{
    // NaN counts as the lowest rate.
    return hostSampleRate >= 8000.0 ? std::min (hostSampleRate, 384000.0) : 8000.0;
}

double perceptualBandCentreHz (int band, double analyserSampleRate) noexcept
{
    // The geometric mean of the band's edges: about 21.1 Hz for band 0 and about 18.95 kHz for
    // band 63. At 8 kHz the cap of 3.6 kHz takes over.
    const double centre = std::sqrt (bandEdgeHz (band) * bandEdgeHz (band + 1));
    return centre < 20.0 ? 20.0 : std::min (centre, 0.45 * analyserSampleRate);
}

bool copyPerceptualTruthArrays (const KorvalentAudioProcessor& p, PerceptualTruthArrays& arrays) noexcept
{
    const auto copy = [&p, &arrays]
    {
        for (size_t k = 0; k < (size_t) bandCount; ++k)
        {
            arrays.level[k] = p.perceptualLevel[k].load (std::memory_order_relaxed);
            arrays.perceived[k] = p.perceptualPerceived[k].load (std::memory_order_relaxed);
            arrays.audibility[k] = p.perceptualAudibility[k].load (std::memory_order_relaxed);
        }
    };

    // The writer makes the counter odd before it stores and even again after. An odd reading skips
    // that attempt without copying, so nothing here waits.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int before = p.perceptualTruthSequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        copy();
        // This orders the relaxed loads of the copy before the second counter read. An unchanged
        // even value means no write overlapped the copy.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (p.perceptualTruthSequence.load (std::memory_order_relaxed) == before)
            return true;
    }

    // After three failed checks the arrays hold one unchecked copy, reported by false.
    copy();
    return false;
}
} // namespace korvalent

void KorvalentAudioProcessor::preparePerceptualTruth (double hostSampleRate) noexcept
{
    const double fs = korvalent::perceptualTruthRate (hostSampleRate);
    perceptualTruthSampleRate = fs;

    for (int k = 0; k < perceptualBandCount; ++k)
    {
        const auto band = static_cast<size_t> (k);
        const double lo = korvalent::bandEdgeHz (k);
        const double hi = korvalent::bandEdgeHz (k + 1);
        const double f = korvalent::perceptualBandCentreHz (k, fs);
        // For unclamped bands, q is the centre over the edge gap: 1.0555 / 0.1140, about 9.26.
        const double q = std::clamp (f / std::clamp (hi - lo, 1.0, 20000.0), 4.0, 16.0);
        // The clamp keeps w just below pi when the centre sits near the 0.45 cap.
        const double w = std::clamp (2.0 * korvalent::dspmath::pi * f / fs, 1.0e-6, 3.12);
        const double alpha = std::sin (w) / (2.0 * q);
        const double n = 1.0 / std::clamp (1.0 + alpha, 1.0e-6, 1000.0);

        // A band-pass with 0 dB at its centre; b1 is 0.
        perceptualBandCoefficients[0][band] = alpha * n;
        // The rows are stored as b0, b2, a1, a2, the order runPerceptualBandGroup loads them. Each
        // is divided by a0 = 1 + alpha.
        perceptualBandCoefficients[1][band] = -alpha * n;
        perceptualBandCoefficients[2][band] = -2.0 * std::cos (w) * n;
        perceptualBandCoefficients[3][band] = (1.0 - alpha) * n;

        // The weights are fixed at each band's centre, so the output step only looks them up.
        perceptualCWeight[band] = korvalent::cWeight (f);
        perceptualRegionWeight[band] = korvalent::regionWeight (f);
        perceptualHearingFloor[band] = korvalent::hearingFloor (f);
    }

    // The rates, by index, are: band-energy and mean-power rise, mean-power fall, band-energy
    // fall, peak rise and peak fall.
    constexpr std::array<double, 5> ratesPerSecond { 220.0, 22.0, 24.0, 34.0, 1.0 };

    for (size_t i = 0; i < ratesPerSecond.size(); ++i)
        perceptualRates[i] = std::clamp (1.0 - std::exp (-ratesPerSecond[i] / fs), 1.0e-5, 1.0);

    // The rate over 90, truncated: 48 kHz gives 533 samples between output steps.
    perceptualHopLength = std::max (1, static_cast<int> (fs / 90.0));
    // The filters, followers and queue restart from rest under the new coefficients.
    clearPerceptualTruthState();
}

void KorvalentAudioProcessor::clearPerceptualTruthState() noexcept
{
    for (auto& state : perceptualBandStates)
        state.fill (0.0);

    // The energies and the two followers below start at the same small values the output step
    // clamps to, not at 0.
    perceptualBandEnergy.fill (1.0e-12);
    perceptualSmoothedLevel.fill (0.0);
    perceptualSmoothedPerceived.fill (0.0);
    perceptualSmoothedAudibility.fill (0.0);
    perceptualMeanPower = 1.0e-9;
    perceptualPeakBandEnergy = 1.0e-9;
    perceptualHopCounter = 0;
    // The queue's two history samples restart at 0, matching the cleared input-history rows of the
    // band states.
    perceptualPendingInput[0] = perceptualPendingInput[1] = 0.0;
    perceptualPendingCount = 0;

    // The published arrays drop to 0 under the sequence counter, so the editor reads silence after
    // a clear.
    zeroPublishedPerceptualTruth();
}

void KorvalentAudioProcessor::zeroPublishedPerceptualTruth() noexcept
{
    // The counter is odd from here to the second increment. The closing release makes the stores
    // visible before a reader sees the even value.
    perceptualTruthSequence.fetch_add (1, std::memory_order_acq_rel);

    for (size_t k = 0; k < (size_t) perceptualBandCount; ++k)
    {
        perceptualLevel[k].store (0.0f, std::memory_order_relaxed);
        perceptualPerceived[k].store (0.0f, std::memory_order_relaxed);
        perceptualAudibility[k].store (0.0f, std::memory_order_relaxed);
    }

    perceptualTruthSequence.fetch_add (1, std::memory_order_release);
}

void KorvalentAudioProcessor::processPerceptualTruthSample (float left, float right) noexcept
{
    // Before preparation sets a positive rate, samples are ignored. After it, the rate is at least
    // 8 kHz.
    if (perceptualTruthSampleRate <= 0.0)
        return;

    korvalent::feedPerceptualTruth (*this, left, right);
    // This empties whatever feeding left queued, so along this path each sample is analysed on its
    // own call.
    korvalent::analysePendingPerceptualTruth (*this);
}

void KorvalentAudioProcessor::runPerceptualTruthOutputStep() noexcept
{
    const auto& energies = perceptualBandEnergy;
    const double meanPower = std::clamp (perceptualMeanPower, 1.0e-9, 1.0e9);
    const double peakEnergy = std::clamp (perceptualPeakBandEnergy, 1.0e-9, 1.0e9);

    // Relative to the loudest band: 0 dB reads 1, 24 dB below reads 0. Where the outer clamp
    // decides (at or above the loudest, or well below -24 dB) the logarithm is not taken: it
    // could only give the bound.
    const auto relativeLevel = [peakEnergy] (double energy)
    {
        // The ratio 0.0035 is about -24.6 dB, where the formula would fall below 0. For example, a
        // ratio of 0.1 (-10 dB) reads 1 - 10/24, about 0.58.
        const double ratio = std::clamp (energy / peakEnergy, 1.0e-12, 1.0e6);
        if (ratio >= 1.0)
            return 1.0;
        if (ratio <= 0.0035)
            return 0.0;
        return std::clamp (10.0 * std::log10 (ratio) / 24.0 + 1.0, 0.0, 1.0);
    };

    // Readers that see an odd counter from here until the end of the loop retry.
    perceptualTruthSequence.fetch_add (1, std::memory_order_acq_rel);

    for (int k = 0; k < perceptualBandCount; ++k)
    {
        const auto band = static_cast<size_t> (k);
        const double energy = energies[band];

        // 18 dB above the hearing floor, scaled by the programme's own power, reads 1.
        // At or below the floor it reads 0, from 18.06 dB above it 1, without the logarithm.
        const double floorPower = std::clamp (meanPower * perceptualHearingFloor[band], 1.0e-12, 1.0e9);
        const double aboveFloor = std::clamp (energy / floorPower, 1.0e-9, 1.0e6);
        // An energy 10 times the scaled floor is 10 dB above it and reads 10/18, about 0.56.
        const double audibility = aboveFloor <= 1.0   ? 0.0
                                  : aboveFloor >= 64.0 ? 1.0
                                                       : std::clamp (10.0 * std::log10 (aboveFloor) / 18.0, 0.0, 1.0);

        double level = 0.0;
        double perceived = 0.0;

        // An inaudible band gets level and perceived targets of 0, and its gains are not worked
        // out.
        if (audibility != 0.0)
        {
            level = relativeLevel (energy);

            // At 1 kHz, with a C-weight near 1.0 and a region weight of 1.02, the weight is about
            // 1.0.
            const double weight = std::clamp (0.72 + 0.2 * perceptualCWeight[band] + 0.08 * perceptualRegionWeight[band],
                                              0.72, 1.16);
            const double clampedEnergy = std::clamp (energy, 1.0e-12, 1.0e9);
            const double contrast = korvalent::contrastGain (energies, k, clampedEnergy);
            const double masking = korvalent::maskingGain (energies, k, clampedEnergy);
            // Perceived level is measured against the same loudest band as level, then scaled by
            // audibility, so a barely audible band reads low.
            perceived = relativeLevel (weight * contrast * masking * energy) * audibility;
        }

        // Smoothing happens once per output step: rises show at once and falls decay over later
        // steps.
        korvalent::holdAndDecay (perceptualSmoothedLevel[band], level);
        korvalent::holdAndDecay (perceptualSmoothedPerceived[band], perceived);
        korvalent::holdAndDecay (perceptualSmoothedAudibility[band], audibility);

        perceptualLevel[band].store (static_cast<float> (std::clamp (perceptualSmoothedLevel[band], 0.0, 1.0)),
                                     std::memory_order_relaxed);
        perceptualPerceived[band].store (static_cast<float> (std::clamp (perceptualSmoothedPerceived[band], 0.0, 1.0)),
                                         std::memory_order_relaxed);
        perceptualAudibility[band].store (
            static_cast<float> (std::clamp (perceptualSmoothedAudibility[band], 0.0, 1.0)), std::memory_order_relaxed);
    }

    // Even again: the three arrays now form one consistent frame.
    perceptualTruthSequence.fetch_add (1, std::memory_order_release);
}
