// The per-sample path of the engine: the eighteen stages in order, and the
// stages of the parallel equaliser core that run on every sample.

#include "KorvalentDSP.h"
#include "KorvalentDSPMath.h"

#include <cmath>

namespace korvalent
{
using namespace dspmath;

namespace
{
// Two first-order low-shelf sections in series; returns the shelved sample.
inline double runLowShelfPair (double x, double g, double a, double& s1, double& s2) noexcept
{
    // The first section is a one-pole trapezoidal low-pass whose state advances by 2v. Adding (a -
    // 1) times that low-passed part gives the section gain a below the corner and 1 above it. The
    // second section repeats this on y1, so DC gain is a squared: a = 1.5 gives 2.25. With a = 1
    // the output equals x, but the states keep running.
    double v = (x - s1) * g;
    double lp = v + s1;
    s1 += 2.0 * v;
    const double y1 = x + (a - 1.0) * lp;

    // The second section is fed by the first section's output and has its own state s2, so the two
    // sections share only g and a.
    v = (y1 - s2) * g;
    lp = v + s2;
    s2 += 2.0 * v;
    return y1 + (a - 1.0) * lp;
}

// Two first-order high-shelf sections in series.
inline double runHighShelfPair (double x, double g, double a, double& s1, double& s2) noexcept
{
    // Here x - lp is the high-passed part, so each section has gain a above the corner and leaves
    // DC untouched. The pair together has gain a squared at the top.
    double v = (x - s1) * g;
    double lp = s1 + v;
    s1 += 2.0 * v;
    const double y1 = x + (a - 1.0) * (x - lp);

    v = (y1 - s2) * g;
    lp = s2 + v;
    s2 += 2.0 * v;
    return y1 + (a - 1.0) * (y1 - lp);
}

// Band-pass output of a state-variable section (unity gain times 1/k at the centre).
inline double runBellBandPass (double x, double g, double h, double& s1, double& s2) noexcept
{
    // This is one solved trapezoidal state-variable step. h must be 1 / (1 + g (g + k)) for the
    // damping k the caller used. Each state is updated as twice the new output minus the old
    // state. Only the band-pass is returned; the caller scales it by the bell's gain term.
    const double band = h * s1 + g * h * (x - s2);
    const double low = s2 + g * band;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return band;
}
} // namespace

// The stages run in a fixed order because each one reads what the earlier ones left in frame or in
// members. Ramps and control smoothing come first, then the high-pass, the tick and the
// coefficient glide, then the band filters, weights and sum, then analysis, and last the output
// stages.
void KorvalentDSP::processSample (double& left, double& right) noexcept
{
    // The block loop hands over finite samples bounded to +-1e6.
    FrameSignals frame;
    frame.inputPair = { left, right };

    advanceProtectionRamps();
    smoothControls();

    updateHighPassCutoff();
    runHighPass (frame);

    // The colour set-up is taken here, from controls smoothed on this sample, and is only used
    // near the end by applyColour.
    const ColourDriveSetup colourSetup = setUpColourDrive();

    // The counter is incremented before it is compared. With the initial value of
    // controlTickLength, the first call after preparation reaches 17 and runs a control tick at
    // once.
    ++tickCounter;
    glideSmartCentres();
    if (tickCounter >= controlTickLength)
        runControlTick();

    smoothCoefficients();
    runBandFilters (frame);

    // In Master mode the mid and side gains of each smart bell both equal its effective gain, and
    // every weight is 1. No mid/side weighting or contribution guard acts there.
    if (engineMasteringMode)
    {
        smartMsDb = { effectiveGainDb[1], effectiveGainDb[1], effectiveGainDb[2], effectiveGainDb[2] };
        smartMsWeights.fill (1.0);
        contributionWeights.fill (1.0);
    }
    else
    {
        updateLiveWeights (frame);
    }

    sumBands (frame);

    // Inactive audition outputs are zeroed, so readers never see values from the last audition.
    if (auditionActive)
        updateAuditionOutputs (frame);
    else
        auditionOutputs.fill (0.0);

    // Analysis reads the summed equalised pair. Its low-end excess and sub rumble indices only
    // steer the high-pass cutoff on the next sample, a lag of one frame.
    analyseProgramme (frame);

    applyAutoLevel (frame);
    splitContributions (frame);
    applyLowFocus (frame);
    applyColour (colourSetup, frame);
    applyAdaptiveLowPass (frame);

    left = frame.outputPair[0];
    right = frame.outputPair[1];
}

// This is a linear ramp: each call adds one step to every protection gain while samples remain.
void KorvalentDSP::advanceProtectionRamps() noexcept
{
    // When no ramp is pending, the gains stay where the last ramp landed them.
    if (protectionRampRemaining <= 0)
        return;

    for (size_t k = 0; k < 4; ++k)
        protectionGains[k] += protectionGainSteps[k];
    colourProtectionGain += colourProtectionGainStep;

    if (--protectionRampRemaining == 0)
    {
        // Land exactly, so rounding in the steps never leaves a residue.
        protectionGains = protectionGainTargets;
        colourProtectionGain = colourProtectionGainTarget;
        protectionGainSteps.fill (0.0);
        colourProtectionGainStep = 0.0;

        bandProtectionActive = false;
        // Band protection stays active if any target is below unity by more than rounding. A
        // target of 0.9 keeps it on, and all four at 1.0 turn it off.
        for (double target : protectionGainTargets)
            bandProtectionActive = bandProtectionActive || target < 0.999999;
        colourProtectionActive = colourProtectionGainTarget < 0.999999;
    }
}

void KorvalentDSP::smoothControls() noexcept
{
    // Large gain steps move fast, the last fraction of a dB settles slowly.
    for (size_t k = 0; k < 4; ++k)
    {
        // The smoothing rate blends between the slow and fast coefficients by the square root of
        // the distance, capped at 7.5 dB. A 0.3 dB gap uses slow + 0.2 (fast - slow). Gaps of 7.5
        // dB or more use the fast rate.
        const double d = targetGainDb[k] - smoothedGainDb[k];
        // The snaps before and after the step land the value exactly on its target instead of
        // approaching it forever.
        if (std::abs (d) < 1.0e-7)
        {
            smoothedGainDb[k] = targetGainDb[k];
            continue;
        }
        const double c =
            gainSlowCoeff + (gainFastCoeff - gainSlowCoeff) * std::sqrt (std::min (1.0, std::abs (d) / 7.5));
        smoothedGainDb[k] += c * d;
        if (std::abs (targetGainDb[k] - smoothedGainDb[k]) < 1.0e-5)
            smoothedGainDb[k] = targetGainDb[k];
    }

    follow (smoothedColour, targetColour, colourBlendCoeff);
    follow (smoothedEqBlend, targetEqBlend, colourBlendCoeff);

    // The switches are targets of 0 or 1. The smoothed amounts glide between them, so the
    // high-pass, low-pass and low focus fade in and out.
    follow (smoothedHpfAmount, hpfSwitch, switchAmountCoeff);
    follow (smoothedLpfAmount, lpfSwitch, switchAmountCoeff);
    follow (smoothedLowFocus, lowFocusSwitch, switchAmountCoeff);
}

void KorvalentDSP::updateHighPassCutoff() noexcept
{
    const double fs = engineSampleRate;
    const double x = lowEndExcessIndex;

    double target;
    double fallingCoeff, risingCoeff;
    if (engineMasteringMode)
    {
        // In Master mode sub rumble raises the cutoff and low-end excess lowers it, within 24..45
        // Hz. With sub 1 and excess 0 the cutoff is 45 Hz; with sub 0 and excess 1 it is 28 Hz.
        target = 32.0 + 13.0 * subRumbleIndex - 4.0 * x;
        target = target < 24.0 ? 24.0 : std::min (target, 45.0);
        fallingCoeff = masterHpfFastCoeff;
        risingCoeff = masterHpfSlowCoeff;
    }
    else
    {
        // In Live mode only the excess moves the cutoff: excess 1 gives 32 Hz, with a floor of 20
        // Hz and a ceiling of 0.45 fs.
        target = 45.0 - 13.0 * x;
        target = target < 20.0 ? 20.0 : std::min (target, 0.45 * fs);
        fallingCoeff = liveHpfFastCoeff;
        risingCoeff = liveHpfSlowCoeff;
    }

    // A falling target is followed quickly, a rising one slowly.
    follow (smoothedHpfCutoffHz, target, smoothedHpfCutoffHz > target ? fallingCoeff : risingCoeff);

    // The smoothed cutoff is clamped again because it can sit outside the range the mode's target
    // allows. tan(pi fc / fs) is the prewarped trapezoidal g, and k = sqrt 2 gives a Butterworth
    // response.
    const double cutoff = smoothedHpfCutoffHz < 20.0 ? 20.0 : std::min (0.45 * fs, smoothedHpfCutoffHz);
    hpfG = std::tan (pi * cutoff / fs);
    hpfK = std::sqrt (2.0);
    hpfH = 1.0 / safeDivisor (1.0 + hpfG * (hpfG + hpfK));
}

void KorvalentDSP::runHighPass (FrameSignals& frame) noexcept
{
    // appliedHpfAmount records the amount this sample actually used.
    const double a = smoothedHpfAmount;
    appliedHpfAmount = a;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Channel ch keeps s1 at index ch * 2 and s2 at index ch * 2 + 1.
        double& s1 = hpfStates[ch * 2];
        double& s2 = hpfStates[ch * 2 + 1];
        const double x = frame.inputPair[ch];

        // The filter runs whatever the amount, so switching it in is seamless.
        const double band = hpfH * s1 + hpfG * hpfH * (x - s2);
        const double low = s2 + hpfG * band;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        // The high-pass output is the input minus the damped band and the low outputs of the same
        // section.
        const double high = x - hpfK * band - low;

        // Amounts within 0.001 of 1 take the filtered signal directly, and amounts at or below
        // 1e-6 take the dry input. In between the two are crossfaded linearly.
        if (a >= 0.999)
            frame.highPassedPair[ch] = high;
        else if (a > 1.0e-6)
            frame.highPassedPair[ch] = x + a * (high - x);
        else
            frame.highPassedPair[ch] = x;
    }
}

void KorvalentDSP::smoothCoefficients() noexcept
{
    // Every coefficient follows its tick-made design at one common rate each sample, so a new
    // design glides in rather than stepping.
    const double c = coefficientSmoothCoeff;

    for (size_t k = 0; k < 2; ++k)
    {
        follow (smoothedShelfG[k], targetShelfG[k], c);
        follow (smoothedShelfA[k], targetShelfA[k], c);
        follow (smoothedBellG[k], targetBellG[k], c);
        follow (smoothedBellK[k], targetBellK[k], c);
        follow (smoothedBellGainTerm[k], targetBellGainTerm[k], c);
    }
    for (size_t i = 0; i < smoothedBiquad.size(); ++i)
        follow (smoothedBiquad[i], targetBiquad[i], c);
}

// Every band filter runs on the high-passed pair in both modes, so a switch
// never meets a filter starting from rest.
void KorvalentDSP::runBandFilters (FrameSignals& frame) noexcept
{
    double bellG[2], bellH[2];
    for (size_t b = 0; b < 2; ++b)
    {
        // With g at or above 0 and k at or above 1e-6, the divisor 1 + g (g + k) is at least 1. h
        // is then bounded, and a smoothed value passing through 0 cannot blow up.
        bellG[b] = clampValue (smoothedBellG[b], 0.0, 1.0e6);
        const double k = clampValue (smoothedBellK[b], 1.0e-6, 1.0e6);
        bellH[b] = 1.0 / safeDivisor (1.0 + bellG[b] * (bellG[b] + k));
    }

    constexpr size_t slot = compensationSlot;
    // The coefficients are stored coefficient-major, so slot 1 reads indices 1, 6, 11, 16 and 21.
    const double b0 = smoothedBiquad[slot], b1 = smoothedBiquad[5 + slot], b2 = smoothedBiquad[10 + slot];
    const double a1 = smoothedBiquad[15 + slot], a2 = smoothedBiquad[20 + slot];

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double x = frame.highPassedPair[ch];

        // Each band yields only its difference from the input. A neutral filter adds 0, and
        // sumBands can weight each band before adding it back to the high-passed signal.
        frame.bassDelta[ch] = runLowShelfPair (x, smoothedShelfG[0], smoothedShelfA[0], bassShelfStates[ch * 2],
                                               bassShelfStates[ch * 2 + 1])
                              - x;
        frame.highDelta[ch] = runHighShelfPair (x, smoothedShelfG[1], smoothedShelfA[1], highShelfStates[ch * 2],
                                                highShelfStates[ch * 2 + 1])
                              - x;

        // This is a transposed direct form II biquad; slot 1 uses states 4 and 5 for the left
        // channel and 6 and 7 for the right.
        double& z1 = biquadStates[slot * 4 + ch * 2];
        double& z2 = biquadStates[slot * 4 + ch * 2 + 1];
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        frame.compensationDelta[ch] = y - x;

        // The bells are parallel: the band-pass times the gain term is added on top of the input,
        // so a gain term of 0 leaves the signal unchanged.
        frame.lowMidDelta[ch] = smoothedBellGainTerm[0]
                                * runBellBandPass (x, bellG[0], bellH[0], bellStates[ch * 2], bellStates[ch * 2 + 1]);
        frame.midDelta[ch] =
            smoothedBellGainTerm[1]
            * runBellBandPass (x, bellG[1], bellH[1], bellStates[4 + ch * 2], bellStates[4 + ch * 2 + 1]);
    }
}

void KorvalentDSP::updateLiveWeights (FrameSignals& frame) noexcept
{
    // A smart switch counts as on at 0.5 or above.
    const bool lowMidSmart = lowMidSmartSwitch >= 0.5;
    const bool midSmart = midSmartSwitch >= 0.5;

    // Mid/side weighting of the smart bands.
    if (lowMidSmart)
        applySmartMsDeltaWeight (frame.lowMidDelta[0], frame.lowMidDelta[1], effectiveGainDb[1], true);
    else
    {
        smartMsDb[0] = smartMsDb[1] = effectiveGainDb[1];
        smartMsWeights[0] = smartMsWeights[1] = 1.0;
    }
    if (midSmart)
        applySmartMsDeltaWeight (frame.midDelta[0], frame.midDelta[1], effectiveGainDb[2], false);
    else
    {
        smartMsDb[2] = smartMsDb[3] = effectiveGainDb[2];
        smartMsWeights[2] = smartMsWeights[3] = 1.0;
    }

    // The shelves are never held back; the peak and the smart bells are.
    contributionWeights[0] = 1.0;
    contributionWeights[4] = 1.0;
    // The weight indices are 0 for bass, 1 for compensation, 2 for low mid, 3 for mid and 4 for
    // high. The compensation peak is always guarded; the bells are guarded only while their smart
    // switch is on.
    runContributionGuard (1, frame.compensationDelta, frame.highPassedPair, effectiveGainDb[0], 0.62, 0.08);
    if (lowMidSmart)
        runContributionGuard (2, frame.lowMidDelta, frame.highPassedPair, effectiveGainDb[1], 0.52, 0.15);
    else
        contributionWeights[2] = 1.0;
    if (midSmart)
        runContributionGuard (3, frame.midDelta, frame.highPassedPair, effectiveGainDb[2], 0.5, 0.165);
    else
        contributionWeights[3] = 1.0;
}

void KorvalentDSP::runContributionGuard (int band, const std::array<double, 2>& delta,
                                         const std::array<double, 2>& highPassed, double gainDb, double e,
                                         double f) noexcept
{
    const auto k = static_cast<size_t> (band);
    // The guard compares the band's stereo RMS with the high-passed input's. The 1e-12 terms keep
    // both square roots above 0 on silence, and the ratio is clamped to 0..4.
    const double deltaRms = std::sqrt ((delta[0] * delta[0] + delta[1] * delta[1]) * 0.5 + 1.0e-12);
    const double signalRms =
        std::sqrt ((highPassed[0] * highPassed[0] + highPassed[1] * highPassed[1]) * 0.5 + 1.0e-12);
    const double ratio = clampValue (deltaRms / safeDivisor (signalRms), 0.0, 4.0);

    followRiseFall (guardEnvelopes[k], ratio, guardRiseCoeff, guardFallCoeff);

    // The excess over threshold e is scaled so that an envelope of 1.2 reads as 1.
    const double over = (guardEnvelopes[k] - e) / clampValue (1.2 - e, 0.05, 2.0);
    // When both clip terms reach 1 (for example |gain| = 8 dB and envelope 1.2), the target is 1 -
    // f. That gives 0.92 for the compensation band. A target never falls below 0.78.
    const double target = clampValue (1.0 - clip (std::abs (gainDb) / 8.0) * f * clip (over), 0.78, 1.0);

    double& weight = contributionWeights[k];
    // Each weight moves at its down rate toward a lower target and at its up rate toward a higher
    // one.
    follow (weight, target, target < weight ? weightDownCoeff : weightUpCoeff);
}

// EQ Blend scales only the band contribution, never the HPF.
void KorvalentDSP::sumBands (FrameSignals& frame) noexcept
{
    const double blend = clip (smoothedEqBlend);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double sum = contributionWeights[1] * frame.compensationDelta[ch]
                           + contributionWeights[0] * frame.bassDelta[ch]
                           + contributionWeights[2] * frame.lowMidDelta[ch]
                           + contributionWeights[3] * frame.midDelta[ch] + contributionWeights[4] * frame.highDelta[ch];
        // Blend 0 leaves just the high-passed signal, so the HPF keeps acting whatever the blend.
        frame.equalisedPair[ch] = frame.highPassedPair[ch] + blend * sum;
    }
}

void KorvalentDSP::analyseProgramme (const FrameSignals& frame) noexcept
{
    // Level of the equalised programme.
    const double mid = 0.5 * (frame.equalisedPair[0] + frame.equalisedPair[1]);
    const double side = 0.5 * (frame.equalisedPair[0] - frame.equalisedPair[1]);
    // Side counts at 0.72 of mid in the level, and the level is clamped to 100 before it feeds the
    // envelopes.
    const double level = 0.72 * std::abs (side) + std::abs (mid);
    const double clampedLevel = clampValue (level, 0.0, 100.0);

    followRiseFall (levelFastEnvelope, clampedLevel, levelFastRiseCoeff, levelFastFallCoeff);
    followRiseFall (levelSlowEnvelope, clampedLevel, levelSlowRiseCoeff, levelSlowFallCoeff);
    const double fast = levelFastEnvelope;
    const double slow = levelSlowEnvelope;

    // Presence, transients and movement.
    followRiseFall (presenceIndex, smoothStep (clip ((slow - 0.0018) * 58.0)), presenceRiseCoeff, presenceFallCoeff);
    // The transient index stays at 0 until the fast envelope exceeds about 1.25 times the slow one
    // (1.08 × 1.16).
    followRiseFall (transientIndex, clip ((fast / safeDivisor (1.08 * slow + 1.0e-9) - 1.16) * 0.56),
                    transientRiseCoeff, transientFallCoeff);
    follow (movementIndex, clip (0.55 * std::abs (fast - slow) / safeDivisor (slow + 0.0025)), movementCoeff);

    // Each low-pass of mid is subtracted from mid further down, which leaves the content above
    // that corner.
    follow (analysisLowPass115, mid, analysisLowPass115Coeff);
    follow (analysisLowPass720, mid, analysisLowPass720Coeff);
    follow (analysisLowPass6750, mid, analysisLowPass6750Coeff);
    follow (analysisLowPass1750, mid, analysisLowPass1750Coeff);

    updateCandidateTrackers (mid, side, level);

    // Band envelopes for low-end dominance and air.
    const double rise = analysisEnvelopeRiseCoeff;
    const double fall = analysisEnvelopeFallCoeff;
    followRiseFall (lowBandEnvelope, std::abs (analysisLowPass115), rise, fall);
    // Adding level to the low-region and upper envelopes keeps the ratio divisors from collapsing
    // on quiet signals.
    followRiseFall (lowRegionEnvelope, 0.45 * std::abs (mid - analysisLowPass720) + level, rise, fall);
    followRiseFall (airEnvelope, std::abs (mid - analysisLowPass6750), rise, fall);
    followRiseFall (upperEnvelope, std::abs (mid - analysisLowPass1750) + 0.42 * level, rise, fall);

    // Crest of the top band: spiky air reads as less airy.
    const double top = mid - analysisLowPass6750;
    followRiseFall (crestAbsoluteEnvelope, std::abs (top), crestAbsoluteRiseCoeff, crestAbsoluteFallCoeff);
    followRiseFall (crestSquareEnvelope, top * top, crestSquareRiseCoeff, crestSquareFallCoeff);
    const double crest = crestAbsoluteEnvelope / safeDivisor (std::sqrt (crestSquareEnvelope + 1.0e-12));
    const double crestLift = clampValue ((1.58 - crest) * 0.12, 0.0, 0.16);
    const double crestCut = clampValue ((crest - 1.95) * 0.22, 0.0, 0.36);

    // A low-band to low-region ratio of 0.5 gives 0, and a ratio of about 1.106 reaches 1.
    follow (lowEndDominanceIndex, clip ((lowBandEnvelope / safeDivisor (lowRegionEnvelope) - 0.5) * 1.65),
            analysisIndexCoeff);
    follow (airIndex, clip ((airEnvelope / safeDivisor (upperEnvelope) - 0.12) * 4.35 + crestLift - crestCut),
            analysisIndexCoeff);

    analyseLowEnd (0.5 * (frame.inputPair[0] + frame.inputPair[1]), mid);
}

void KorvalentDSP::analyseLowEnd (double inputMono, double mid) noexcept
{
    const bool master = engineMasteringMode;

    follow (lowEndSignalLowpasses[0], inputMono, lowEndLowPass115Coeff);
    follow (lowEndSignalLowpasses[1], mid, lowEndLowPass115Coeff);
    follow (lowEndSignalLowpasses[2], inputMono, lowEndLowPass36Coeff);
    follow (lowEndSignalLowpasses[3], mid, lowEndLowPass36Coeff);

    // The equalised mid counts less than the input, so a bass boost alone
    //    does not raise the cutoff.
    const double midShare = master ? 0.42 : 0.64;
    double low = std::max (midShare * std::abs (lowEndSignalLowpasses[1]), std::abs (lowEndSignalLowpasses[0]));
    double broad = std::max (midShare * std::abs (mid), std::abs (inputMono));
    double sub = std::max (midShare * std::abs (lowEndSignalLowpasses[3]), std::abs (lowEndSignalLowpasses[2]));

    // In Master mode the detector also sees the look-ahead.
    if (master && lookaheadLevelFresh)
    {
        // The look-ahead values are merged on one sample only: clearing the flag makes each fresh
        // value count once.
        lookaheadLevelFresh = false;
        low = std::max (low, 1.05 * previewLowBandLevel);
        broad = std::max (broad, 0.12 * lookaheadInputLevel);
        sub = std::max (sub, 1.18 * previewSubBandLevel);
    }

    // The detector takes the larger of a small share of the broadband level and the boosted low
    // band.
    const double p = master ? std::max (0.08 * broad, 1.6 * low) : std::max (0.16 * broad, 1.65 * low);

    // From rest (or long silence) the envelopes seed to the current value.
    if (lowEndFastEnvelope < 1.0e-6 && lowEndSlowEnvelope < 1.0e-6)
    {
        lowEndFastEnvelope = lowEndSlowEnvelope = p;
        lowEndExcessIndex = subRumbleIndex = 0.0;
        return;
    }

    if (master)
    {
        followRiseFall (lowEndFastEnvelope, p, masterLowEndFastRiseCoeff, masterLowEndFastFallCoeff);
        follow (lowEndSlowEnvelope, p, masterLowEndSlowCoeff);
    }
    else
    {
        followRiseFall (lowEndFastEnvelope, p, liveLowEndFastRiseCoeff, liveLowEndFastFallCoeff);
        follow (lowEndSlowEnvelope, p, liveLowEndSlowCoeff);
    }

    // Sub rumble only steers the Master-mode cutoff.
    if (master)
    {
        // The target is a product of three terms, so rumble is reported only when sub is large
        // compared with the mixed level, compared with the low band, and above 0.00012 absolute.
        const double r = safeDivisor (0.6 * low + 0.4 * broad + 1.0e-9);
        const double target = clip ((sub / r - 0.3) * 2.1) * clip ((sub / safeDivisor (low + 1.0e-9) - 0.54) * 2.4)
                              * clip ((sub - 0.00012) * 4500.0);
        followRiseFall (subRumbleIndex, target, masterSubRumbleRiseCoeff, masterSubRumbleFallCoeff);
    }
    else
    {
        follow (subRumbleIndex, 0.0, liveSubRumbleDecayCoeff);
    }

    // Low-end bursts above the running level.
    const double c = master ? 1.38 : 1.4;
    const double d = master ? 0.24 : 0.52;
    // The ratio of fast to slow must pass 1.4 in Live mode or 1.38 in Master mode before the
    // excess index moves. The excess index lowers the HPF cutoff on the next sample.
    const double e = clip ((lowEndFastEnvelope / safeDivisor (lowEndSlowEnvelope + 1.0e-8) - c) * d);
    // For e = 0.5, Live gives 0.5 × 0.675 = 0.3375 and Master gives 0.25, so Master mode responds
    // less to mild bursts.
    const double target = master ? e * e : e * (0.65 * e + 0.35);
    if (master)
        followRiseFall (lowEndExcessIndex, target, masterHpfFastCoeff, masterHpfSlowCoeff);
    else
        followRiseFall (lowEndExcessIndex, target, liveHpfFastCoeff, liveHpfSlowCoeff);
}
} // namespace korvalent
