#pragma once

// Master-mode band protection's state: every 8 samples the energy and peak of the signal
// with each boosted band's contribution (and with the colour delta) are compared with the
// signal without it, and the excess becomes a reduction in dB, at most 1 dB per band at
// +8 dB, 1.5 dB for full colour and 2 dB for all five together. Gathering runs per sample
// in engine/MasteringLookahead.h; the block work is in engine/MasteringProtection.cpp.
// Reductions are positive dB; a gain is 10^(-dB/20). Audio thread only.

#include <array>

namespace korvalent
{
struct MasteringProtection
{
    // Energy and peak reductions in dB of one contribution.
    struct Reduction
    {
        double energyDb = 0.0;
        double peakDb = 0.0;
    };

    // Block-rate coefficients and the release hold at the engine rate (already clamped by
    // the engine); then clear.
    void prepare (double engineRate) noexcept;

    // Running state to rest; the inputs (boosts, thresholds, scales, active flags) stay.
    void clear() noexcept;

    // The four band gain parameters in dB (unrounded) and the colour amount.
    void setInputs (const std::array<double, 4>& gainsDb, double colour) noexcept;

    // Steps 1 to 7 of a finished block: targets, first limit, release, applied limit, sums
    // back to 0. The caller hands the gains on.
    void finishBlock() noexcept;

    // base energy E0, energy with the contribution E, their peaks P0 and P, scale g, threshold T.
    static Reduction excessReduction (double baseEnergy, double energy, double basePeak, double peak, double scale,
                                      double threshold) noexcept;

    // One block of a smoothed reduction toward its target; updates the active-block count.
    double releaseStep (double target, double smoothed, int& activeBlocks, bool peakLed, bool transient) const noexcept;

    // Applied reductions and gains from the smoothed reductions, all five scaled by one
    // factor so they sum to at most 2 dB.
    void applyLimit() noexcept;

    static constexpr int bandCount = 4;
    using Bands = std::array<double, bandCount>;

    double rate = 48000.0;
    double blockRate = 6000.0;
    int blockLength = 8;
    int blockPosition = 0;
    int releaseHoldBlocks = 1;
    double energyFastCoeff = 1.0, energySlowCoeff = 1.0;
    double attackCoeff = 1.0, peakAttackCoeff = 1.0;
    double transientReleaseCoeff = 1.0, holdReleaseCoeff = 1.0, slowReleaseCoeff = 1.0;
    bool anyBandActive = false, anyActive = false;

    Bands bandBoost {};
    Bands bandThreshold {}; // set by prepare and setInputs
    Bands bandExcessScale {};
    std::array<bool, bandCount> bandFresh { true, true, true, true };
    double baseEnergySum = 0.0, basePeak = 0.0;
    double baseEnergyFast = 0.0, baseEnergySlow = 0.0;
    bool basePrimed = false;
    // While another band is active the gathering runs all four lanes: an inactive band's
    // sums are not read, and start again from 0 when it is switched on.
    Bands bandEnergySum {}, bandPeak {};
    Bands bandEnergyFast {}, bandEnergySlow {};
    Bands bandTargetDb {}, bandSmoothedDb {};
    Bands bandReductionDb {}, bandGain { 1.0, 1.0, 1.0, 1.0 };
    std::array<int, bandCount> bandActiveBlocks {};

    double colourBoost = 0.0;
    double colourThreshold = 1.0;
    double colourExcessScale = 0.0;
    bool colourFresh = true;
    double colourBaseEnergySum = 0.0, colourEnergySum = 0.0;
    double colourBasePeak = 0.0, colourPeak = 0.0;
    double colourBaseEnergyFast = 0.0, colourBaseEnergySlow = 0.0, colourEnergyFast = 0.0, colourEnergySlow = 0.0;
    double colourTargetDb = 0.0, colourSmoothedDb = 0.0, colourReductionDb = 0.0, colourGain = 1.0;
    int colourActiveBlocks = 0;

    double totalReductionDb = 0.0;
    double transientBlockMax = 0.0;
};
} // namespace korvalent
