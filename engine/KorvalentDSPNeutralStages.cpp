// Stages of the features that surround the equaliser core: smart centre
// selection and laws, band audition, auto level, low focus, colour and the
// adaptive low-pass. Each keeps its place in the per-sample order and is
// neutral here (passes its input, or writes the values the core uses while
// the feature is off) until the feature itself is built.

#include "KorvalentDSP.h"

#include <cstddef>

namespace korvalent
{
// Colour set-up: the band sums are already what the colour drive needs.
KorvalentDSP::ColourDriveSetup KorvalentDSP::setUpColourDrive() noexcept
{
    ColourDriveSetup setup;
    for (double g : smoothedGainDb)
    {
        if (g > 0.0)
            setup.bandBoostSumDb += g;
        else
            setup.bandCutSumDb -= g;
    }
    return setup;
}

// Smart centre glide: centres stay where they are.
void KorvalentDSP::glideSmartCentres() noexcept {}

// Smart selection: target centres stay where they are.
void KorvalentDSP::updateSmartSelection() noexcept {}

// Effective gains and bell Q: the user's smoothed gains and each bell's base Q
// in both modes.
void KorvalentDSP::applySmartLaws() noexcept
{
    effectiveGainDb = { smoothedGainDb[0], smoothedGainDb[1], smoothedGainDb[2], smoothedGainDb[3] };
    bellQ = { 0.48, 0.44 };
}

// Mid/side weighting of a smart band: deltas unchanged, unit weights.
void KorvalentDSP::applySmartMsDeltaWeight (double&, double&, double gainDb, bool lowMid) noexcept
{
    const std::size_t first = lowMid ? 0 : 2;
    smartMsDb[first] = smartMsDb[first + 1] = gainDb;
    smartMsWeights[first] = smartMsWeights[first + 1] = 1.0;
}

// Band audition: no outputs yet.
void KorvalentDSP::updateAuditionOutputs (const FrameSignals&) noexcept { auditionOutputs.fill (0.0); }

// Candidate trackers: not running yet.
void KorvalentDSP::updateCandidateTrackers (double, double, double) noexcept {}

// Auto level: unity gain.
void KorvalentDSP::applyAutoLevel (FrameSignals& frame) noexcept { frame.levelledPair = frame.equalisedPair; }

// Contributions for band protection: none per band, the whole signal is base.
void KorvalentDSP::splitContributions (FrameSignals& frame) noexcept
{
    bandContributions.fill (0.0);
    baseContribution = frame.levelledPair;
}

// Low focus: the levelled pair passes unchanged.
void KorvalentDSP::applyLowFocus (const FrameSignals& frame) noexcept { focusedPair = frame.levelledPair; }

// Colour: no delta.
void KorvalentDSP::applyColour (const ColourDriveSetup&, FrameSignals& frame) noexcept
{
    colourDelta.fill (0.0);
    frame.colouredPair = focusedPair;
}

// Adaptive low-pass: passes its input.
void KorvalentDSP::applyAdaptiveLowPass (FrameSignals& frame) noexcept { frame.outputPair = frame.colouredPair; }

// Anti-alias filter designs for the colour oversampling.
void KorvalentDSP::prepareAntiAliasFilters() noexcept {}
} // namespace korvalent
