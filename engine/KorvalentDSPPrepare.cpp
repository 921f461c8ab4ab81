// Preparation of the engine: rate, running-state clear, neutral filters and
// the rate-dependent coefficients. Nothing here allocates.

#include "engine/AdaptiveLowPass.h"
#include "engine/AntiAlias.h"
#include "engine/AutoLevel.h"
#include "engine/LowFocus.h"
#include "engine/SmartCentreSelection.h"

#include <cmath>
#include <limits>

namespace korvalent
{
using namespace dspmath;

namespace
{
template <typename Array>
void zero (Array& a) noexcept
{
    a.fill (0.0);
}

// Cutoff where the LPF starts: its ceiling for the mode, below Nyquist.
double initialLowPassCutoff (double fs, bool mastering) noexcept
{
    return std::min (0.42 * fs, mastering ? 20000.0 : 18500.0);
}

// Tick counts are truncated toward zero after clamping.
int ticksFor (double seconds, double fs, double upperLimit) noexcept
{
    return static_cast<int> (clampValue (seconds * fs / 16.0, 1.0, upperLimit));
}
} // namespace

void KorvalentDSP::setSampleRate (double hostSampleRate) noexcept
{
    // NaN falls through to the lower bound rather than poisoning every coefficient.
    engineSampleRate = hostSampleRate >= 1000.0 ? std::min (hostSampleRate, 384000.0) : 1000.0;
    engineSamplePeriod = 1.0 / engineSampleRate;
}

void KorvalentDSP::prepare (double hostSampleRate) noexcept
{
    setSampleRate (hostSampleRate);
    clearEngineState();
    initialiseCoefficients();
    prepareCoefficients();
}

void KorvalentDSP::clearAuditionState() noexcept
{
    auditionActive = false;
    zero (auditionOutputs);
    zero (auditionBandPassStates);
    zero (auditionShelfStates);
    zero (auditionCompensationStates);
    zero (auditionHpfStates);
    zero (auditionLpfStates);
}

void KorvalentDSP::resetSmartSelection (bool lowMid) noexcept
{
    const size_t first = lowMid ? 0 : 3;

    for (size_t i = first; i < first + 3; ++i)
        selectionStates[i] = SelectionState {};

    for (auto& set : lowMid ? lowMidScores : midScores)
        zero (set);

    if (lowMid)
    {
        targetLowMidCentreHz = 362.0;
        chosenLowMidFocus = 0.0;
    }
    else
    {
        targetMidCentreHz = 2050.0;
        chosenMidFocus = 0.0;
    }
}

void KorvalentDSP::clearEngineState() noexcept
{
    const double fs = engineSampleRate;

    // Signals and contributions.
    clearAuditionState();
    zero (bandContributions);
    zero (baseContribution);
    zero (focusedPair);
    zero (colourDelta);

    // Protection ramps back to unity with nothing pending.
    protectionGains.fill (1.0);
    protectionGainTargets.fill (1.0);
    zero (protectionGainSteps);
    colourProtectionGain = 1.0;
    colourProtectionGainTarget = 1.0;
    colourProtectionGainStep = 0.0;
    bandProtectionActive = false;
    colourProtectionActive = false;
    protectionRampRemaining = 0;

    smoothedLowFocus = lowFocusSwitch;

    zero (effectiveGainDb);
    effectiveCompensationDb = 0.0;
    bellQ = { 0.48, 0.44 };

    // Smart centres and their selection back to the fixed centres.
    resetSmartSelection (true);
    resetSmartSelection (false);
    smoothedLowMidCentreHz = 362.0;
    smoothedMidCentreHz = 2050.0;
    lowMidGlideWeight = 0.0;
    midGlideWeight = 0.0;

    levelFastEnvelope = levelSlowEnvelope = 0.0;
    presenceIndex = movementIndex = transientIndex = 0.0;
    candidateTrackers = CandidateTrackers {};
    harshnessMeanSquare = previewMeanSquare = 0.0;
    zero (crestEnvelopes);

    zero (hpfStates);
    zero (lpfState);

    lowEndFastEnvelope = lowEndSlowEnvelope = 0.0;
    lowEndExcessIndex = subRumbleIndex = 0.0;
    zero (lowEndSignalLowpasses);

    lookaheadInputLevel = 0.0;
    previewLowBandLowPass = previewLowBandLevel = 0.0;
    previewSubBandLowPass = previewSubBandLevel = 0.0;
    lookaheadLevelFresh = false;
    zero (previewBandLowPasses);
    zero (previewBandEnvelopes);
    previewFastEnvelope = previewSlowEnvelope = 0.0;
    masteringPreviewIndex = 0.0;
    masteringPreviewFresh = false;
    zero (harshnessBandLowPasses);
    zero (harshnessBandEnvelopes);
    harshnessFastEnvelope = harshnessSlowEnvelope = 0.0;
    harshnessIndex = 0.0;
    lpfBlendAmount = 0.0;
    smoothedLpfCutoffHz = initialLowPassCutoff (fs, engineMasteringMode);

    zero (bellStates);
    zero (bassShelfStates);
    zero (highShelfStates);
    zero (biquadStates);
    zero (guardEnvelopes);

    lowFocusSideLowPass = lowFocusMidLowPass = 0.0;
    lowFocusSideEnvelope = lowFocusMidEnvelope = 0.0;
    lowFocusFactor = 0.0;
    autoLevelInputRms = autoLevelOutputRms = 0.0;
    autoLevelInputPeak = autoLevelOutputPeak = 0.0;
    autoLevelGain = 1.0;

    colourShaperState = ColourShaperState {};
    masteringShaperState = ColourShaperState {};
    colourAntiAlias2x = {};
    colourAntiAlias4x = {};
    masteringAntiAlias2x = {};
    masteringAntiAlias4x = {};

    lowMidFocusIndex = midFocusIndex = 0.0;
    zero (analysisLowPasses);
    zero (analysisEnvelopes);
    lowEndDominanceIndex = 0.0;
    airIndex = 0.0;

    // The first sample afterwards runs a control tick, which designs every band afresh.
    tickCounter = controlTickLength;
    forgetDesigns();
}

void KorvalentDSP::initialiseCoefficients() noexcept
{
    // Every biquad slot passes its input.
    for (auto* biquad : { &smoothedBiquad, &targetBiquad })
    {
        biquad->fill (0.0);
        for (int slot = 0; slot < numBiquadSlots; ++slot)
            (*biquad)[static_cast<size_t> (slot)] = 1.0;
    }

    // Bells pass their input.
    smoothedBellG = { 0.0, 0.0 };
    smoothedBellK = { 1.0, 1.0 };
    smoothedBellGainTerm = { 0.0, 0.0 };
    targetBellG = smoothedBellG;
    targetBellK = smoothedBellK;
    targetBellGainTerm = smoothedBellGainTerm;
    zero (bellStates);

    // Shelves flat, states and the compensation filter cleared.
    smoothedShelfG = { 0.0, 0.0 };
    targetShelfG = { 0.0, 0.0 };
    smoothedShelfA = { 1.0, 1.0 };
    targetShelfA = { 1.0, 1.0 };
    zero (bassShelfStates);
    zero (highShelfStates);
    zero (biquadStates);

    // No band is held back.
    contributionWeights.fill (1.0);

    // HPF from the resting cutoff of the mode in force.
    zero (hpfStates);
    smoothedHpfCutoffHz = engineMasteringMode ? 32.0 : 45.0;

    // Nothing designed for the neutral filters: the next sample designs every one.
    forgetDesigns();

    // Low-end, preview and harshness analysis from rest.
    lowEndFastEnvelope = lowEndSlowEnvelope = 0.0;
    lowEndExcessIndex = subRumbleIndex = 0.0;
    zero (lowEndSignalLowpasses);
    lookaheadInputLevel = 0.0;
    lookaheadLevelFresh = false;
    masteringPreviewIndex = 0.0;
    masteringPreviewFresh = false;
    previewLowBandLowPass = previewLowBandLevel = 0.0;
    previewSubBandLowPass = previewSubBandLevel = 0.0;
    zero (previewBandLowPasses);
    zero (previewBandEnvelopes);
    previewFastEnvelope = previewSlowEnvelope = 0.0;
    previewMeanSquare = 0.0;
    zero (lpfState);
    zero (harshnessBandEnvelopes);
    harshnessFastEnvelope = harshnessSlowEnvelope = 0.0;
    harshnessIndex = 0.0;

    smoothedLpfCutoffHz = initialLowPassCutoff (engineSampleRate, engineMasteringMode);

    // Amounts start at their switches, so nothing glides in on preparation.
    smoothedHpfAmount = appliedHpfAmount = clip (hpfSwitch);
    smoothedLpfAmount = lpfBlendAmount = clip (lpfSwitch);
    smoothedLowFocus = clip (lowFocusSwitch);

    // The next parameter update sets eqBlend, hpf and lpf without a glide.
    hpfFirstUpdate = lpfFirstUpdate = eqBlendFirstUpdate = true;
}

void KorvalentDSP::prepareCoefficients() noexcept
{
    const double fs = engineSampleRate;
    const auto tau = [fs] (double seconds) { return timeConstantCoefficient (seconds, fs); };
    const auto fc = [fs] (double hz, double cap) { return cornerCoefficient (hz, cap, fs); };

    twoPiOverSampleRate = 2.0 * pi / fs;

    // Control smoothing.
    gainSlowCoeff = tau (0.058);
    gainFastCoeff = tau (0.012);
    colourBlendCoeff = tau (0.055);
    switchAmountCoeff = tau (0.018);
    coefficientSmoothCoeff = tau (0.0105);

    // HPF glide and low-end excess index.
    liveHpfFastCoeff = tau (0.0075);
    liveHpfSlowCoeff = tau (0.12);
    masterHpfFastCoeff = tau (0.042);
    masterHpfSlowCoeff = tau (0.42);

    // Contribution guard.
    guardRiseCoeff = tau (0.095);
    guardFallCoeff = tau (0.38);
    weightDownCoeff = tau (0.12);
    weightUpCoeff = tau (0.30);

    // Programme analysis.
    levelFastRiseCoeff = tau (0.005);
    levelFastFallCoeff = tau (0.09);
    levelSlowRiseCoeff = tau (0.22);
    levelSlowFallCoeff = tau (1.35);
    presenceRiseCoeff = tau (0.07);
    presenceFallCoeff = tau (0.52);
    transientRiseCoeff = tau (0.0012);
    transientFallCoeff = tau (0.052);
    movementCoeff = tau (0.19);
    analysisLowPassCoeffs = { fc (115.0, 0.32), fc (720.0, 0.56), fc (6750.0, 0.88), fc (1750.0, 0.74) };
    analysisEnvelopeRiseCoeff = tau (0.028);
    analysisEnvelopeFallCoeff = tau (0.145);
    crestAbsoluteRiseCoeff = tau (0.0018);
    crestAbsoluteFallCoeff = tau (0.072);
    crestSquareRiseCoeff = tau (0.038);
    crestSquareFallCoeff = tau (0.42);
    analysisIndexCoeff = tau (0.185);

    // Low-end analysis.
    lowEndLowPass115Coeff = fc (115.0, 0.62);
    lowEndLowPass36Coeff = fc (36.0, 0.54);
    liveLowEndFastRiseCoeff = tau (0.0045);
    liveLowEndFastFallCoeff = tau (0.052);
    masterLowEndFastRiseCoeff = tau (0.018);
    masterLowEndFastFallCoeff = tau (0.15);
    liveLowEndSlowCoeff = tau (0.095);
    masterLowEndSlowCoeff = tau (0.32);
    liveSubRumbleDecayCoeff = tau (0.12);
    masterSubRumbleRiseCoeff = tau (0.22);
    masterSubRumbleFallCoeff = tau (1.45);

    // Candidate trackers: corner = multiplier x centre, raised to the lower
    // limit or else held to the upper one (the coefficient keeps it below 0.45 fs).
    {
        // [band][edge]: multiplier, lower, upper, cap
        static constexpr double edges[2][4][4] = { { { 0.55, 20.0, 18000.0, 0.78 },
                                                     { 1.8, 30.0, 19000.0, 0.86 },
                                                     { 0.33, 20.0, 16000.0, 0.70 },
                                                     { 3.2, 40.0, 20000.0, 0.90 } },
                                                   { { 0.58, 20.0, 19000.0, 0.82 },
                                                     { 1.72, 30.0, 20000.0, 0.90 },
                                                     { 0.36, 20.0, 18000.0, 0.76 },
                                                     { 2.8, 40.0, 21000.0, 0.92 } } };
        static constexpr double midOuterHighMultipliers[5] = { 2.8, 2.8, 2.8, 1.9, 1.6 };

        for (auto& edge : trackerCoefficients)
            zero (edge); // the idle lanes stay at rest

        for (int band = 0; band < 2; ++band)
            for (int edge = 0; edge < 4; ++edge)
                for (int c = 0; c < 5; ++c)
                {
                    const double multiplier =
                        (band == 1 && edge == 3) ? midOuterHighMultipliers[c] : edges[band][edge][0];
                    double f = multiplier * smartbands::candidateCentresHz[band][c];
                    f = f < edges[band][edge][1] ? edges[band][edge][1] : std::min (f, edges[band][edge][2]);
                    trackerCoefficients[(size_t) edge][(size_t) (band * smartbands::firstMidLane + c)] =
                        cornerCoefficient (f, edges[band][edge][3], fs);
                }
    }
    candidateFastRiseCoeff = tau (0.0022);
    candidateFastFallCoeff = tau (0.034);
    candidateSlowRiseCoeff = tau (0.062);
    candidateSlowFallCoeff = tau (0.26);
    onsetRiseCoeff = tau (0.0012);
    onsetFallCoeff = tau (0.052);
    centreGlideSlowCoeff = tau (3.0);
    centreGlideFastCoeff = tau (0.56);
    glideWeightDecayCoeff = tau (0.18);
    focusIndexCoeff = tau (0.082);
    scoreBaseCoeff = clampValue (1.0 - std::exp (-16.0 / (1.65 * fs)), 1.0e-9, 1.0);
    lowMidWarmUpTicks = ticksFor (1.6, fs, 20000.0);
    midWarmUpTicks = ticksFor (2.4, fs, 30000.0);
    lowMidHoldTicks = ticksFor (3.2, fs, 30000.0);
    midHoldTicks = ticksFor (5.2, fs, 45000.0);

    prepareAutoLevel (*this);
    prepareLowFocus (*this);

    // Colour trackers at the 1x, 2x and 4x rates.
    {
        const double rates[3] = { fs, 2.0 * fs, clampValue (4.0 * fs, 1000.0, 1536000.0) };
        for (size_t i = 0; i < 3; ++i)
        {
            colourLowTrackerCoeff[i] = cornerCoefficient (95.0, 0.45, rates[i]);
            colourDcTrackerCoeff[i] = cornerCoefficient (6.5, 0.025, rates[i]);
        }
    }
    colourCorrelationCoeff = tau (1.85);
    masteringCorrelationCoeff = tau (2.4);
    prepareAntiAliasFilters();

    prepareAdaptiveLowPass (*this);

    // HPF and LPF sections for their starting cutoffs.
    {
        hpfK = lpfK = std::sqrt (2.0);
        stateVariableDesign (clampValue (smoothedHpfCutoffHz, 20.0, 0.45 * fs), hpfK, fs, hpfG, hpfH);
        stateVariableDesign (clampValue (smoothedLpfCutoffHz, 20.0, 0.45 * fs), lpfK, fs, lpfG, lpfH);
    }

    // First-order audio shelves at 64 Hz and 8100 Hz, flat, current = target.
    audioShelfG = { audioShelfCoefficient (64.0, fs), audioShelfCoefficient (8100.0, fs) };
    smoothedShelfG = targetShelfG = audioShelfG;
    smoothedShelfA = targetShelfA = { 1.0, 1.0 };

    // The tick's designs sit at fixed frequencies; their sines and cosines depend on the
    // rate alone.
    {
        const double w0[3] = { 2.0 * pi * std::min (0.45 * fs, 64.0) / fs, 2.0 * pi * std::min (0.45 * fs, 170.0) / fs,
                               2.0 * pi * std::min (0.45 * fs, 8100.0) / fs };
        for (size_t i = 0; i < 3; ++i)
        {
            designSinW0[i] = std::sin (w0[i]);
            designCosW0[i] = std::cos (w0[i]);
        }
    }

    forgetDesigns();
}

// Anti-alias filter designs for the colour oversampling.
void KorvalentDSP::prepareAntiAliasFilters() noexcept
{
    antiAlias2x = designAntiAlias2x (engineSampleRate);
    antiAlias4x = designAntiAlias4x (engineSampleRate);
}

void KorvalentDSP::forgetDesigns() noexcept
{
    // NaN is never equal to an input, so every memoised design is redone.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    hpfDesignedCutoffHz = none;
    lpfDesignedCutoffHz = none;
    coefficientsGliding = true;
    designedBassDb = designedHighDb = none;
    designedBellCentreHz = { none, none };
    designedBellGainDb = { none, none };
    designedBellQ = { none, none };
    colourSetUp.biasCornerHz = colourSetUp.toneCornerHz = none;
}
} // namespace korvalent
