// Master-mode band protection's block work (once per 8 samples, out of the per-sample
// loop): excess law, release, limits, the gains handed to the engine's ramps, the inputs
// from the parameters, and the preparation with the transient detector's coefficients.
// Logarithms and exponentials run only here, and only for active bands.

#include "engine/MasteringProtection.h"
#include "engine/KorvalentDSPMath.h"
#include "engine/TransientDetector.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace korvalent
{
namespace
{
// A band or the colour whose boost is at or below this counts as off. The per-sample gathering
// tests the colour against the same value, so both sides agree on when colour sums exist.
constexpr double activeBoost = 1.0e-4;
// Each sum is gathered over blockLength samples, which prepare sets to 8, so this divisor has to
// stay equal to it for the means to be true means.
constexpr double blockScale = 8.0; // block sums to block means
constexpr double gainPerDb = 0.11512925464970229; // ln 10 / 20
// Every protection gain handed to the engine is clamped to at least this, matching the 2 dB cap on
// the five reductions together.
constexpr double lowestProtectionGain = 0.7943282347242815; // -2 dB

// Power ratio 0.55 dB at full boost, 0.9 dB at none.
double thresholdFor (double boost) noexcept { return std::pow (10.0, (0.55 + 0.35 * (1.0 - boost)) / 10.0); }

// A gain for an applied reduction, recomputed only when the reduction moved.
void updateGain (double& reductionDb, double& gain, double newReductionDb) noexcept
{
    // An exact comparison, so std::exp runs only on a block where the applied reduction really
    // changed.
    if (newReductionDb == reductionDb)
        return;

    reductionDb = newReductionDb;
    // Zero maps exactly to 1 so that the engine's below-0.999999 tests see the band as idle.
    // Otherwise the gain is 10^(-dB/20), for example 1 dB giving exp(-0.1151) ≈ 0.891.
    gain = newReductionDb == 0.0 ? 1.0 : std::exp (-gainPerDb * newReductionDb);
}
} // namespace

void MasteringProtection::prepare (double engineRate) noexcept
{
    rate = engineRate;
    // finishBlock runs once per 8 samples, so every coefficient below is a per-block one; at 48
    // kHz the block rate is 6000.
    blockRate = rate / 8.0;
    blockLength = 8;

    // The arguments are time constants in seconds, converted for the block rate rather than the
    // sample rate.
    energyFastCoeff = dspmath::timeConstantCoefficient (0.008, blockRate);
    energySlowCoeff = dspmath::timeConstantCoefficient (0.035, blockRate);
    attackCoeff = dspmath::timeConstantCoefficient (0.030, blockRate);
    peakAttackCoeff = dspmath::timeConstantCoefficient (0.003, blockRate);
    transientReleaseCoeff = dspmath::timeConstantCoefficient (0.002, blockRate);
    holdReleaseCoeff = dspmath::timeConstantCoefficient (0.065, blockRate);
    slowReleaseCoeff = dspmath::timeConstantCoefficient (0.170, blockRate);
    // 0.08 s at 6000 blocks per second is 480 blocks. It is never less than 1, so a very low rate
    // still has a hold.
    releaseHoldBlocks = std::max (1, static_cast<int> (std::lround (0.08 * blockRate)));

    // setInputs recomputes a threshold only when its boost moves.
    for (size_t k = 0; k < bandCount; ++k)
        bandThreshold[k] = thresholdFor (bandBoost[k]);
    // With the default boost of 0 the ratio is 10^(0.9/10) ≈ 1.23, meaning 23 % more energy than
    // the base is allowed.
    colourThreshold = thresholdFor (colourBoost);

    // Clearing last sets bandFresh and colourFresh, so the first block after preparing only primes
    // the smoothers.
    clear();
}

void MasteringProtection::clear() noexcept
{
    blockPosition = 0;

    baseEnergySum = basePeak = baseEnergyFast = baseEnergySlow = 0.0;
    basePrimed = false;

    bandEnergySum.fill (0.0);
    bandPeak.fill (0.0);
    bandEnergyFast.fill (0.0);
    bandEnergySlow.fill (0.0);
    bandTargetDb.fill (0.0);
    bandSmoothedDb.fill (0.0);
    bandReductionDb.fill (0.0);
    bandGain.fill (1.0);
    bandActiveBlocks.fill (0);
    // A fresh band's next block seeds its smoothers from the block mean instead of rising from
    // zero.
    bandFresh.fill (true);

    colourBaseEnergySum = colourEnergySum = colourBasePeak = colourPeak = 0.0;
    colourBaseEnergyFast = colourBaseEnergySlow = colourEnergyFast = colourEnergySlow = 0.0;
    colourTargetDb = colourSmoothedDb = colourReductionDb = 0.0;
    colourGain = 1.0;
    colourActiveBlocks = 0;
    colourFresh = true;

    totalReductionDb = 0.0;
    transientBlockMax = 0.0;
}

void MasteringProtection::setInputs (const std::array<double, 4>& gainsDb, double colour) noexcept
{
    const bool wasActive = anyActive;

    for (size_t k = 0; k < bandCount; ++k)
    {
        // Cuts count as no boost. +8 dB or more gives 1, and +4 dB gives 0.5.
        const double b = std::clamp (std::max (gainsDb[k], 0.0) / 8.0, 0.0, 1.0);
        const double previous = bandBoost[k];
        bandBoost[k] = b;
        if (b != previous)
            bandThreshold[k] = thresholdFor (b);
        // The energy curve in excessReduction never exceeds its scale, so a band's energy
        // reduction stays below b dB, at most 1 dB at +8 dB.
        bandExcessScale[k] = b;

        if (b > activeBoost)
        {
            // Lowering the gain caps a pending target at once.
            bandTargetDb[k] = std::min (bandTargetDb[k], b);

            // Switching on from off discards whatever the four-lane gathering left in this band's
            // sums while another band was active.
            if (previous <= activeBoost)
            {
                bandFresh[k] = true;
                bandEnergySum[k] = bandPeak[k] = 0.0;
            }
        }
        else
        {
            // A band switched off drops to rest at once, with gain 1, so the next ramp takes it
            // back to unity.
            bandTargetDb[k] = bandSmoothedDb[k] = bandReductionDb[k] = 0.0;
            bandGain[k] = 1.0;
            bandActiveBlocks[k] = 0;
            bandEnergySum[k] = bandPeak[k] = bandEnergyFast[k] = bandEnergySlow[k] = 0.0;
            bandFresh[k] = true;
        }
    }

    // This gates the band lanes of the per-sample gathering, while anyActive gates the gathering
    // as a whole.
    anyBandActive = bandBoost[0] > activeBoost || bandBoost[1] > activeBoost || bandBoost[2] > activeBoost
                    || bandBoost[3] > activeBoost;

    const double c = std::clamp (colour, 0.0, 1.0);
    const double previousColour = colourBoost;
    colourBoost = c;
    anyActive = anyBandActive || c > activeBoost;
    if (c != previousColour)
        colourThreshold = thresholdFor (c);
    // Full colour allows up to 1.5 dB of energy reduction.
    colourExcessScale = 1.5 * c;

    if (c > activeBoost)
    {
        // Unlike the bands, the colour also caps its smoothed value, so a lowered colour amount
        // shrinks the reduction in force immediately.
        colourTargetDb = std::min (colourTargetDb, colourExcessScale);
        colourSmoothedDb = std::min (colourSmoothedDb, colourExcessScale);

        if (previousColour <= activeBoost)
            colourFresh = true;
    }
    else
    {
        colourTargetDb = colourSmoothedDb = colourReductionDb = 0.0;
        colourGain = 1.0;
        colourActiveBlocks = 0;
        colourBaseEnergySum = colourEnergySum = colourBasePeak = colourPeak = 0.0;
        colourBaseEnergyFast = colourBaseEnergySlow = colourEnergyFast = colourEnergySlow = 0.0;
        colourFresh = true;
    }

    // With no band boosted the base smoothers restart. basePrimed false makes the next band block
    // seed them again.
    if (! anyBandActive)
    {
        baseEnergySum = basePeak = baseEnergyFast = baseEnergySlow = 0.0;
        basePrimed = false;
    }

    if (anyActive != wasActive)
    {
        // A block gathered while protection was off (or on) does not count.
        blockPosition = 0;
        baseEnergySum = basePeak = 0.0;
        bandEnergySum.fill (0.0);
        bandPeak.fill (0.0);
        colourBaseEnergySum = colourEnergySum = colourBasePeak = colourPeak = 0.0;
        transientBlockMax = 0.0;
    }

    // This lets zeroed or capped values reach the gains now; setMasteringProtectionInputs then
    // hands them to the engine.
    applyLimit();
}

MasteringProtection::Reduction MasteringProtection::excessReduction (double baseEnergy, double energy, double basePeak,
                                                                     double peak, double scale, double threshold) noexcept
{
    Reduction r;

    // A contribution with no scale or almost no energy gets no reduction at all, not even for its
    // peak.
    if (scale <= 0.0 || energy <= 1.0e-14)
        return r;

    // The floor keeps the division below finite when the base is silent.
    const double allowed = std::max (threshold * baseEnergy, 1.0e-14);

    if (energy > allowed)
    {
        // The ratio is capped at 10^6 (60 dB) before the logarithm.
        const double excessDb = 10.0 * std::log10 (std::min (energy / allowed, 1.0e6));
        // The curve saturates toward the scale. With scale 1 and energy twice the allowed amount,
        // excessDb is 3.01, giving 1 − exp(−2.62) ≈ 0.93 dB.
        r.energyDb = (1.0 - std::exp (-excessDb / 1.15)) * scale;
    }

    // +1 dB over the base peak, never below -0.5 dBFS.
    const double ceiling = std::max (basePeak * 1.1220184543019633, 0.9440608762859234);

    if (peak > ceiling)
    {
        const double peakExcessDb = 20.0 * std::log10 (std::min (peak / ceiling, 1000.0));
        // The peak part is capped at 0.2 dB, and at 0.2 × scale for smaller scales. Full colour's
        // 1.5 therefore still gives at most 0.2.
        r.peakDb = (1.0 - std::exp (-peakExcessDb / 0.75)) * std::min (0.2 * scale, 0.2);
    }

    return r;
}

double MasteringProtection::releaseStep (double target, double smoothed, int& activeBlocks, bool peakLed,
                                         bool transient) const noexcept
{
    // The count rises on every block with a target above 0.01 dB and resets only when the
    // reduction settles to zero. It measures how long the reduction has been held.
    if (target > 0.01)
        ++activeBlocks;

    double c;
    // The peak-led attack is 3 ms instead of 30 ms. Release is 2 ms next to a transient; otherwise
    // it is 65 ms until the hold count is reached, then 170 ms, so a long-held reduction lets go
    // more slowly.
    if (target > smoothed)
        c = peakLed ? peakAttackCoeff : attackCoeff;
    else if (transient)
        c = transientReleaseCoeff;
    else
        c = activeBlocks < releaseHoldBlocks ? holdReleaseCoeff : slowReleaseCoeff;

    follow (smoothed, target, c);

    // The smoother is snapped to zero, which ends the exponential tail and restarts the hold
    // count.
    if (target <= 0.001 && smoothed < 0.001)
    {
        activeBlocks = 0;
        smoothed = 0.0;
    }

    return std::max (smoothed, 0.0);
}

void MasteringProtection::applyLimit() noexcept
{
    const double sum = colourSmoothedDb + bandSmoothedDb[0] + bandSmoothedDb[1] + bandSmoothedDb[2] + bandSmoothedDb[3];
    // For example, smoothed values of 1, 1 and 0.5 sum to 2.5, giving a scale of 0.8 and applied
    // values of 0.8, 0.8 and 0.4.
    const double scale = sum > 2.0 ? 2.0 / sum : 1.0;

    for (size_t k = 0; k < bandCount; ++k)
        updateGain (bandReductionDb[k], bandGain[k], scale * bandSmoothedDb[k]);

    updateGain (colourReductionDb, colourGain, scale * colourSmoothedDb);

    totalReductionDb = colourReductionDb + bandReductionDb[0] + bandReductionDb[1] + bandReductionDb[2]
                       + bandReductionDb[3];
}

void MasteringProtection::finishBlock() noexcept
{
    // A transient ahead in the look-ahead window mutes the energy part and lets go fast.
    const double x = std::clamp (transientBlockMax, 0.0, 1.0);
    // x = 0 leaves tau at 1. Any x from 0.625 up brings it down to 0.03, so near a transient the
    // energy part keeps only 3 %.
    const double tau = 1.0 - 0.97 * std::min (1.0, 1.6 * x);
    const bool transient = x > 0.05;

    // Bands skipped below keep false, so releaseStep uses the ordinary attack and release for
    // them.
    std::array<bool, bandCount> bandPeakLed {}, bandTransient {};

    if (anyBandActive)
    {
        const double e = baseEnergySum / blockScale;

        if (basePrimed)
        {
            follow (baseEnergyFast, e, energyFastCoeff);
            // Two one-pole stages in series, 8 ms then 35 ms. The comparison uses the slow output,
            // while the peaks are the raw block peaks.
            follow (baseEnergySlow, baseEnergyFast, energySlowCoeff);
        }
        else
        {
            baseEnergyFast = baseEnergySlow = e;
            basePrimed = true;
        }

        for (size_t k = 0; k < bandCount; ++k)
        {
            // An inactive band keeps the zero target setInputs gave it, so the release steps below
            // keep its reduction at zero.
            if (bandBoost[k] <= activeBoost)
                continue;

            const double eb = bandEnergySum[k] / blockScale;

            if (bandFresh[k])
            {
                // The first block after a switch-on only primes the smoothers.
                bandEnergyFast[k] = bandEnergySlow[k] = eb;
                bandFresh[k] = false;
                bandTargetDb[k] = 0.0;
                continue;
            }

            follow (bandEnergyFast[k], eb, energyFastCoeff);
            follow (bandEnergySlow[k], bandEnergyFast[k], energySlowCoeff);

            // Both silent: no target, rather than comparing two floored energies.
            if (e < 1.0e-10 && eb < 1.0e-10)
            {
                bandTargetDb[k] = 0.0;
                continue;
            }

            const auto r = excessReduction (baseEnergySlow, bandEnergySlow[k], basePeak, bandPeak[k],
                                            bandExcessScale[k], bandThreshold[k]);
            const double energyPart = tau * r.energyDb;
            bandTargetDb[k] = std::max (r.peakDb, energyPart);
            // A peak part that wins selects the faster peak attack in releaseStep.
            bandPeakLed[k] = r.peakDb > energyPart + 1.0e-9;
            bandTransient[k] = transient;
        }
    }

    bool colourPeakLed = false, colourTransient = false;

    if (colourBoost > activeBoost)
    {
        const double eb0 = colourBaseEnergySum / blockScale;
        const double ec = colourEnergySum / blockScale;

        if (colourFresh)
        {
            colourBaseEnergyFast = colourBaseEnergySlow = eb0;
            colourEnergyFast = colourEnergySlow = ec;
            colourTargetDb = 0.0;
            colourFresh = false;
        }
        else
        {
            follow (colourBaseEnergyFast, eb0, energyFastCoeff);
            follow (colourBaseEnergySlow, colourBaseEnergyFast, energySlowCoeff);
            follow (colourEnergyFast, ec, energyFastCoeff);
            follow (colourEnergySlow, colourEnergyFast, energySlowCoeff);

            if (eb0 < 1.0e-10 && ec < 1.0e-10)
            {
                colourTargetDb = 0.0;
            }
            else
            {
                const auto r = excessReduction (colourBaseEnergySlow, colourEnergySlow, colourBasePeak, colourPeak,
                                                colourExcessScale, colourThreshold);
                const double energyPart = tau * r.energyDb;
                colourTargetDb = std::max (r.peakDb, energyPart);
                colourPeakLed = r.peakDb > energyPart + 1.0e-9;
                colourTransient = transient;
            }
        }
    }

    // No more than 2 dB of targets in all, each scaled by the same factor.
    const double targetSum = colourTargetDb + bandTargetDb[0] + bandTargetDb[1] + bandTargetDb[2] + bandTargetDb[3];

    // This is the first limit, applied to the targets; applyLimit repeats it on the smoothed
    // values, which can still sum past 2 dB while they catch up.
    if (targetSum > 2.0)
    {
        const double scale = 2.0 / targetSum;
        colourTargetDb *= scale;
        for (auto& target : bandTargetDb)
            target *= scale;
    }

    for (size_t k = 0; k < bandCount; ++k)
        bandSmoothedDb[k] =
            releaseStep (bandTargetDb[k], bandSmoothedDb[k], bandActiveBlocks[k], bandPeakLed[k], bandTransient[k]);

    colourSmoothedDb = releaseStep (colourTargetDb, colourSmoothedDb, colourActiveBlocks, colourPeakLed, colourTransient);

    applyLimit();

    // Every block sum starts the next block from zero, as does the transient maximum.
    transientBlockMax = 0.0;
    baseEnergySum = basePeak = 0.0;
    bandEnergySum.fill (0.0);
    bandPeak.fill (0.0);
    colourBaseEnergySum = colourEnergySum = colourBasePeak = colourPeak = 0.0;
}

//==============================================================================
void KorvalentDSP::setProtectionGainRamp (const std::array<double, 4>& bandGains, double colourGain, int length) noexcept
{
    // handProtectionGainsToEngine passes blockLength (8), so a ramp lands within one block.
    // clearMasteringLookahead passes 1.
    const int n = std::clamp (length, 1, 64);
    const double steps = static_cast<double> (n);
    bool bandActive = false;

    for (size_t k = 0; k < 4; ++k)
    {
        const double target = std::clamp (bandGains[k], lowestProtectionGain, 1.0);
        protectionGainTargets[k] = target;
        // The ramp is linear, adding the same step each sample until it reaches the target.
        protectionGainSteps[k] = (target - protectionGains[k]) / steps;
        // A band stays active while either its current or its target gain is below unity, so a
        // ramp back to 1 is still applied.
        bandActive = bandActive || protectionGains[k] < 0.999999 || target < 0.999999;
    }

    colourProtectionGainTarget = std::clamp (colourGain, lowestProtectionGain, 1.0);
    colourProtectionGainStep = (colourProtectionGainTarget - colourProtectionGain) / steps;

    bandProtectionActive = bandActive;
    colourProtectionActive = colourProtectionGain < 0.999999 || colourProtectionGainTarget < 0.999999;

    // Where no gain moves, the ramp has landed already: its steps would add zeros and its
    // landing would find the flags just set.
    const bool moving = protectionGainSteps[0] != 0.0 || protectionGainSteps[1] != 0.0 || protectionGainSteps[2] != 0.0
                        || protectionGainSteps[3] != 0.0 || colourProtectionGainStep != 0.0;
    protectionRampRemaining = moving ? n : 0;
}
} // namespace korvalent

//==============================================================================
void KorvalentAudioProcessor::prepareMasteringProtection() noexcept
{
    masteringProtection.prepare (dsp.engineSampleRate);
    // The transient detector's coefficients come from the same engine rate as the block
    // coefficients.
    transientCoefficients = korvalent::transientDetectorCoefficients (dsp.engineSampleRate);
}

void KorvalentAudioProcessor::setMasteringProtectionInputs (const DSPParameterSnapshot& snapshot) noexcept
{
    // These are the raw parameter values, not the 0.5 dB steps given to the engine's band targets.
    masteringProtection.setInputs ({ static_cast<double> (snapshot.bass), static_cast<double> (snapshot.lowMid),
                                     static_cast<double> (snapshot.mid), static_cast<double> (snapshot.high) },
                                   static_cast<double> (snapshot.colour));

    handProtectionGainsToEngine();
}

void KorvalentAudioProcessor::finishMasteringProtectionBlock() noexcept
{
    masteringProtection.finishBlock();
    handProtectionGainsToEngine();

    // The meter peaks hold the largest per-band reduction until clearMasteringLookahead zeroes
    // them.
    for (size_t k = 0; k < 4; ++k)
        protectionReductionPeakDb[k] = std::max (protectionReductionPeakDb[k], protectionBlockReductionDb[k]);
}

void KorvalentAudioProcessor::handProtectionGainsToEngine() noexcept
{
    const auto& m = masteringProtection;
    dsp.setProtectionGainRamp (m.bandGain, m.colourGain, m.blockLength);
    // Only the band reductions go to the meters; the colour reduction does not.
    protectionBlockReductionDb = m.bandReductionDb;
}
