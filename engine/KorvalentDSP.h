#pragma once

#include "engine/Inlining.h"

#include <array>
#include <cstdint>
#include <limits>

namespace korvalent
{
// Colour shaper state of one shaper (main or mastering).
struct ColourShaperState
{
    std::array<double, 2> biasFast {}; // left, right
    std::array<double, 2> biasSlow {};
    std::array<double, 2> deltaTone {};
    std::array<double, 2> dcTracker {};
    std::array<double, 2> previousInput {};
    bool previousInputValid = false;
    std::array<double, 2> correlation {};
    std::array<double, 2> inputPower {};
};

// Four second-order low-pass sections, coefficient-major:
// b0 of sections 0..3, then b1, b2, a1, a2.
struct AntiAliasCoefficients
{
    std::array<double, 20> coefficients {};
};

// State of one channel of an anti-alias cascade: the first state word of
// the four sections, then the second.
struct AntiAliasState
{
    std::array<double, 8> states {};
};

// The per-sample equaliser engine. A plain object: fixed-size members only,
// no virtual operations, no heap memory. The processor embeds one instance and
// writes the control targets once per block; the per-sample stages are inline
// functions run by the block loop in engine/SampleLoop.cpp (processSample runs
// one frame of the same path). Preparation order: setSampleRate,
// clearEngineState, initialiseCoefficients, prepareCoefficients (prepare() runs
// all four).
struct KorvalentDSP
{
    //==========================================================================
    // Operations

    // Engine rate: host rate clamped to 1000..384000 Hz, and its period.
    void setSampleRate (double hostSampleRate) noexcept;

    // Zeroes the running state, keeps targets, switches and smoothed controls.
    void clearEngineState() noexcept;

    // Ends band audition: the flag, the eight outputs and every audition filter state.
    void clearAuditionState() noexcept;

    // Starts one smart band's centre search afresh at the middle candidate; the
    // smoothed centre is left where it is.
    void resetSmartSelection (bool lowMid) noexcept;

    // Neutral filters, amounts equal to their switches, first-update flags set.
    void initialiseCoefficients() noexcept;

    // Every rate-dependent coefficient for the current engineSampleRate and
    // engineMasteringMode.
    void prepareCoefficients() noexcept;

    // setSampleRate, clearEngineState, initialiseCoefficients, prepareCoefficients.
    void prepare (double hostSampleRate) noexcept;

    // One stereo frame in place (mono: the same value in both); the input must be
    // finite (the block loop bounds it). Runs the per-sample path of the engine kernel
    // chosen for this CPU (EngineDispatch.h).
    void processSample (double& left, double& right) noexcept;

    // The 16-sample control tick: smart selection, laws, then the band designs. Kept out
    // of line: the per-sample path inlines everything else.
    KORVALENT_NOINLINE void runControlTick() noexcept;

    // Raw scores and focus of every candidate at one control tick (SmartCentreSelection.h).
    struct CandidateScores;

    // Scores of one candidate (0..4) from the trackers as they stand; read only.
    double lowMidBoostScoreAt (int index) const noexcept;
    double midBoostScoreAt (int index) const noexcept;
    double lowMidNeutralScoreAt (int index) const noexcept;
    double midNeutralScoreAt (int index) const noexcept;

    // The candidate (0..4) whose centre a band heads for: the choice of the selection state
    // of the band's gain region, or 2 while that state has none.
    int activeCandidate (bool lowMid) const noexcept;

    // The Live-mode gain law of a smart bell: the user's gain scaled by 0.1..1, never
    // beyond it nor across 0. Reads no member.
    static double smartMusicalMidBandGain (double gainDb, double focus, double context, double maxBoostScore,
                                           double onset, double k1, double k2, double k3, double k4) noexcept;

    // Starts a ramp of the protection gains over `length` samples (clamped to 1..64), each
    // target clamped to -2..0 dB; Master-mode band protection calls it every 8 samples.
    void setProtectionGainRamp (const std::array<double, 4>& bandGains, double colourGain, int length) noexcept;

    // Brings smartMsDb up to date with the last sample's weights (display only, so it is
    // computed when the display asks rather than on every sample).
    void refreshSmartMsDb() noexcept;

    //==========================================================================
    // 1. Rate and mode
    double engineSampleRate = 44100.0;
    double engineSamplePeriod = 1.0 / 44100.0;
    bool engineMasteringMode = false;

    // 2. Control targets (written once per block by the processor);
    //    auditionActive is written per sample by the block loop.
    std::array<double, 4> targetGainDb {}; // bass, low mid, mid, high
    double targetColour = 0.0;
    double targetEqBlend = 1.0;
    double lowMidSmartSwitch = 0.0;
    double midSmartSwitch = 0.0;
    double hpfSwitch = 0.0;
    double lpfSwitch = 0.0;
    double lowFocusSwitch = 0.0;
    bool autoMatchOn = false;
    bool auditionActive = false;

    // 3. Audition contributions: bass, low mid, mid, high left, then right.
    std::array<double, 8> auditionOutputs {};

    // 4. Per-sample values handed to band protection, and the sums of the smoothed band
    //    gains (positive ones, magnitudes of the negative ones) that colour and auto
    //    level both read; set on every sample.
    struct BandGainSums
    {
        double boostDb = 0.0;
        double cutDb = 0.0;
    };
    BandGainSums bandGainSums;
    std::array<double, 8> bandContributions {};
    std::array<double, 2> baseContribution {};
    std::array<double, 2> focusedPair {};
    std::array<double, 2> colourDelta {};

    // 5. Band protection ramps (set by band protection, advanced here).
    std::array<double, 4> protectionGains { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, 4> protectionGainTargets { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, 4> protectionGainSteps {};
    double colourProtectionGain = 1.0;
    double colourProtectionGainTarget = 1.0;
    double colourProtectionGainStep = 0.0;
    bool bandProtectionActive = false;
    bool colourProtectionActive = false;
    int protectionRampRemaining = 0;

    // 6. Audition filter states (their lane-by-lane layouts are in AuditionOutputs.h).
    std::array<double, 24> auditionBandPassStates {};
    std::array<double, 8> auditionShelfStates {};
    std::array<double, 4> auditionCompensationStates {};
    std::array<double, 16> auditionHpfStates {};
    std::array<double, 16> auditionLpfStates {};

    // 7. Smoothed controls and first-update flags.
    std::array<double, 4> smoothedGainDb {};
    double smoothedColour = 0.0;
    double smoothedEqBlend = 1.0;
    double smoothedHpfAmount = 0.0;
    double smoothedLpfAmount = 0.0;
    double smoothedLowFocus = 0.0;
    bool hpfFirstUpdate = true;
    bool lpfFirstUpdate = true;
    bool eqBlendFirstUpdate = true;

    // 8. Values designed on the control tick.
    std::array<double, 4> effectiveGainDb {}; // bass, low mid, mid, high
    double effectiveCompensationDb = 0.0;
    std::array<double, 4> smartMsDb {}; // low mid M, S, mid M, S
    std::array<double, 4> smartMsWeights { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, 2> bellQ { 0.48, 0.44 };
    double appliedHpfAmount = 0.0;

    // 9. Smart centres and their selection. The six selection states are in
    //    the order low-mid boost, cut, neutral, mid boost, cut, neutral (selectionState()).
    double smoothedLowMidCentreHz = 362.0;
    double smoothedMidCentreHz = 2050.0;
    double targetLowMidCentreHz = 362.0;
    double targetMidCentreHz = 2050.0;
    double chosenLowMidFocus = 0.0;
    double chosenMidFocus = 0.0;
    double lowMidGlideWeight = 0.0;
    double midGlideWeight = 0.0;
    struct SelectionState
    {
        int chosenIndex = 2;
        bool hasChoice = false;
        int warmUpCount = 0;
        int pendingIndex = 2;
        int pendingCount = 0;
    };
    std::array<SelectionState, 6> selectionStates {};
    int lowMidWarmUpTicks = 1;
    int midWarmUpTicks = 1;
    int lowMidHoldTicks = 1;
    int midHoldTicks = 1;

    // 10. Smoothed candidate scores: boost, cut, neutral sets of five.
    std::array<std::array<double, 5>, 3> lowMidScores {};
    std::array<std::array<double, 5>, 3> midScores {};

    // 11. Programme level analysis.
    double levelFastEnvelope = 0.0;
    double levelSlowEnvelope = 0.0;
    double presenceIndex = 0.0;
    double movementIndex = 0.0;
    double transientIndex = 0.0;

    // 12. Candidate trackers of both smart bands as one bank of lanes: lanes 0-4 are the
    //     low-mid candidates, 5-9 the mid ones, 10 and 11 idle (their zero coefficients keep
    //     them at rest), so the bank runs as three Quads, or an Octet and a Quad, per field.
    //     Each field is padded to sixteen doubles so that its first eight start a cache line.
    static constexpr int candidateLanes = 12;
    using CandidateLanes = std::array<double, 16>;
    struct alignas (64) CandidateTrackers
    {
        std::array<CandidateLanes, 4> midLowPasses {}; // inner low, inner high, outer low, outer high
        CandidateLanes innerMidEnvelope {};
        CandidateLanes outerMidEnvelope {};
        std::array<CandidateLanes, 4> sideLowPasses {}; // the same edges
        CandidateLanes innerSideEnvelope {};
        CandidateLanes outerSideEnvelope {};
        CandidateLanes fastInnerMidEnvelope {};
        CandidateLanes slowInnerMidEnvelope {};
        CandidateLanes onsetIndex {};
    };
    CandidateTrackers candidateTrackers;

    // 13. Analysis envelopes: harshness mean squares, then the crest followers of the
    //     top band: [0] absolute, [1] square.
    double harshnessMeanSquare = 0.0;
    double previewMeanSquare = 0.0;
    std::array<double, 2> crestEnvelopes {};

    // 14. Candidate tracker corner coefficients by edge (inner low, inner high, outer low,
    //     outer high), each in the lanes of the tracker bank.
    alignas (64) std::array<CandidateLanes, 4> trackerCoefficients {};

    // 15. Adaptive HPF. States lane by lane: s1 left, s1 right, s2 left, s2 right.
    //     hpfDesignedCutoffHz is the cutoff hpfG was computed for (NaN: none yet).
    double hpfG = 0.0;
    double hpfK = 1.4142135623730951;
    double hpfH = 1.0;
    std::array<double, 4> hpfStates {};
    double smoothedHpfCutoffHz = 45.0;
    double hpfDesignedCutoffHz = 0.0;

    // 16. Adaptive LPF. States lane by lane: s1 left, s1 right, s2 left, s2 right.
    double lpfG = 0.0;
    double lpfK = 1.4142135623730951;
    double lpfH = 1.0;
    std::array<double, 4> lpfState {};

    // 17. Low-end analysis. Low-passes: 115 Hz of the input mono, 115 Hz of
    //     the equalised mid, 36 Hz of the input mono, 36 Hz of the mid (one lane each).
    double lowEndFastEnvelope = 0.0;
    double lowEndSlowEnvelope = 0.0;
    double lowEndExcessIndex = 0.0;
    double subRumbleIndex = 0.0;
    std::array<double, 4> lowEndSignalLowpasses {};

    // 18. Master preview and adaptive LPF analysis.
    double lookaheadInputLevel = 0.0;
    double previewLowBandLowPass = 0.0;
    double previewLowBandLevel = 0.0;
    double previewSubBandLowPass = 0.0;
    double previewSubBandLevel = 0.0;
    bool lookaheadLevelFresh = false;
    std::array<double, 4> previewBandLowPasses {};
    std::array<double, 4> previewBandEnvelopes {};
    double previewFastEnvelope = 0.0;
    double previewSlowEnvelope = 0.0;
    double masteringPreviewIndex = 0.0;
    bool masteringPreviewFresh = false;
    std::array<double, 4> harshnessBandLowPasses {};
    std::array<double, 4> harshnessBandEnvelopes {};
    double harshnessFastEnvelope = 0.0;
    double harshnessSlowEnvelope = 0.0;
    double harshnessIndex = 0.0;
    double lpfBlendAmount = 0.0;
    double smoothedLpfCutoffHz = 18500.0;

    // 19. Five biquad slots, coefficient-major: b0 of slots 0..4, then b1,
    //     b2, a1, a2. Slot 0 bass display shelf, 1 compensation peak (audio),
    //     2 and 3 identity, 4 high display shelf.
    static constexpr int numBiquadSlots = 5;
    static constexpr int compensationSlot = 1;
    std::array<double, 25> smoothedBiquad { 1.0, 1.0, 1.0, 1.0, 1.0 };
    std::array<double, 25> targetBiquad { 1.0, 1.0, 1.0, 1.0, 1.0 };

    // 20. Low-mid and mid bells. States lane by lane, per band: s1 left, s1 right,
    //     s2 left, s2 right.
    std::array<double, 2> smoothedBellG {};
    std::array<double, 2> smoothedBellK { 1.0, 1.0 };
    std::array<double, 2> smoothedBellGainTerm {};
    std::array<double, 2> targetBellG {};
    std::array<double, 2> targetBellK { 1.0, 1.0 };
    std::array<double, 2> targetBellGainTerm {};
    std::array<double, 8> bellStates {};
    // The bells' sections as the filters run them, g clamped and h = 1 / (1 + g (g + k)),
    // refreshed whenever the smoothed coefficients move.
    std::array<double, 2> bellSectionG {};
    std::array<double, 2> bellSectionH { 1.0, 1.0 };

    // 21. First-order audio shelves, [0] bass, [1] high. States lane by lane: first
    //     section left, right, then second section left, right.
    std::array<double, 2> smoothedShelfG {};
    std::array<double, 2> targetShelfG {};
    std::array<double, 2> smoothedShelfA { 1.0, 1.0 };
    std::array<double, 2> targetShelfA { 1.0, 1.0 };
    std::array<double, 4> bassShelfStates {};
    std::array<double, 4> highShelfStates {};

    // Whether the smoothed coefficients of groups 19 to 21 may still move toward their
    // designs: set by every new design, cleared by a smoothing step that changed nothing
    // (from then on every step would leave them exactly where they are).
    bool coefficientsGliding = true;

    // 22. Transposed direct form II states lane by lane, index slot * 4 + z * 2 + channel.
    std::array<double, 20> biquadStates {};

    // 23. Contribution guard: bass, compensation, low mid, mid, high.
    std::array<double, 5> guardEnvelopes {};
    std::array<double, 5> contributionWeights { 1.0, 1.0, 1.0, 1.0, 1.0 };

    // 24. Low focus and auto level.
    double lowFocusSideLowPass = 0.0;
    double lowFocusMidLowPass = 0.0;
    double lowFocusSideEnvelope = 0.0;
    double lowFocusMidEnvelope = 0.0;
    double lowFocusFactor = 0.0;
    double autoLevelInputRms = 0.0;
    double autoLevelOutputRms = 0.0;
    double autoLevelInputPeak = 0.0;
    double autoLevelOutputPeak = 0.0;
    double autoLevelGain = 1.0;

    // 25. Colour and oversampling.
    ColourShaperState colourShaperState;
    ColourShaperState masteringShaperState;
    AntiAliasCoefficients antiAlias2x;
    std::array<AntiAliasState, 2> colourAntiAlias2x {};
    AntiAliasCoefficients antiAlias4x;
    std::array<AntiAliasState, 2> colourAntiAlias4x {};
    std::array<AntiAliasState, 2> masteringAntiAlias2x {};
    std::array<AntiAliasState, 2> masteringAntiAlias4x {};

    // The colour set-up of the current sample (stage 5, read by stage 17), and the corners
    // its bias and tone coefficients were computed for (NaN: none since the rate was set).
    struct ColourSetUp
    {
        double drive = 0.0;
        double biasCoeff = 0.0, toneCoeff = 0.0, toneMix = 0.0, brightness = 0.0;
        double masteringDrive = 0.0, masteringMix = 0.0;
        double previewIndex = 0.0;
        double biasCornerHz = 0.0, toneCornerHz = 0.0;
    };
    ColourSetUp colourSetUp;

    // 26. Smoothed focus of the chosen candidates.
    double lowMidFocusIndex = 0.0;
    double midFocusIndex = 0.0;

    // 27. Programme analysis: the low-passes of the mid at 115, 720, 6750 and 1750 Hz,
    //     the low band, low region, air and upper envelopes (one lane each).
    std::array<double, 4> analysisLowPasses {};
    std::array<double, 4> analysisEnvelopes {};
    double lowEndDominanceIndex = 0.0;
    double airIndex = 0.0;

    // 28. Samples since the last control tick; 16 makes the next call tick.
    static constexpr int controlTickLength = 16;
    int tickCounter = controlTickLength;

    // 29. Rate coefficients (prepareCoefficients). Names give the use; the
    //     time constant or corner is in prepareCoefficients.
    double twoPiOverSampleRate = 0.0;
    // control smoothing
    double gainSlowCoeff = 1.0, gainFastCoeff = 1.0;
    double colourBlendCoeff = 1.0;
    double switchAmountCoeff = 1.0;
    double coefficientSmoothCoeff = 1.0;
    // HPF glide; the same pairs drive the low-end excess index
    double liveHpfFastCoeff = 1.0, liveHpfSlowCoeff = 1.0;
    double masterHpfFastCoeff = 1.0, masterHpfSlowCoeff = 1.0;
    // contribution guard
    double guardRiseCoeff = 1.0, guardFallCoeff = 1.0;
    double weightDownCoeff = 1.0, weightUpCoeff = 1.0;
    // programme level analysis
    double levelFastRiseCoeff = 1.0, levelFastFallCoeff = 1.0;
    double levelSlowRiseCoeff = 1.0, levelSlowFallCoeff = 1.0;
    double presenceRiseCoeff = 1.0, presenceFallCoeff = 1.0;
    double transientRiseCoeff = 1.0, transientFallCoeff = 1.0;
    double movementCoeff = 1.0;
    std::array<double, 4> analysisLowPassCoeffs { 1.0, 1.0, 1.0, 1.0 }; // 115, 720, 6750, 1750 Hz
    double analysisEnvelopeRiseCoeff = 1.0, analysisEnvelopeFallCoeff = 1.0;
    double crestAbsoluteRiseCoeff = 1.0, crestAbsoluteFallCoeff = 1.0;
    double crestSquareRiseCoeff = 1.0, crestSquareFallCoeff = 1.0;
    double analysisIndexCoeff = 1.0;
    // low-end analysis (the 115 and 36 Hz corners also serve the preview)
    double lowEndLowPass115Coeff = 1.0, lowEndLowPass36Coeff = 1.0;
    double liveLowEndFastRiseCoeff = 1.0, liveLowEndFastFallCoeff = 1.0;
    double masterLowEndFastRiseCoeff = 1.0, masterLowEndFastFallCoeff = 1.0;
    double liveLowEndSlowCoeff = 1.0, masterLowEndSlowCoeff = 1.0;
    double liveSubRumbleDecayCoeff = 1.0;
    double masterSubRumbleRiseCoeff = 1.0, masterSubRumbleFallCoeff = 1.0;
    // candidate trackers, centre glide and score smoothing
    double candidateFastRiseCoeff = 1.0, candidateFastFallCoeff = 1.0;
    double candidateSlowRiseCoeff = 1.0, candidateSlowFallCoeff = 1.0;
    double onsetRiseCoeff = 1.0, onsetFallCoeff = 1.0;
    double centreGlideSlowCoeff = 1.0, centreGlideFastCoeff = 1.0;
    double glideWeightDecayCoeff = 1.0;
    double focusIndexCoeff = 1.0;
    double scoreBaseCoeff = 1.0;
    // auto level and low focus
    double autoLevelRmsRiseCoeff = 1.0, autoLevelRmsFallCoeff = 1.0;
    double autoLevelPeakRiseCoeff = 1.0, autoLevelPeakFallCoeff = 1.0;
    double autoLevelGainFallCoeff = 1.0, autoLevelGainRiseCoeff = 1.0;
    double autoLevelGainOffCoeff = 1.0;
    double lowFocusLowPassCoeff = 1.0;
    double lowFocusEnvelopeRiseCoeff = 1.0, lowFocusEnvelopeFallCoeff = 1.0;
    double lowFocusFactorCoeff = 1.0;
    // colour: [0] at fs, [1] at 2 fs, [2] at 4 fs
    std::array<double, 3> colourLowTrackerCoeff { 1.0, 1.0, 1.0 };
    std::array<double, 3> colourDcTrackerCoeff { 1.0, 1.0, 1.0 };
    double colourCorrelationCoeff = 1.0;
    double masteringCorrelationCoeff = 1.0;
    // adaptive LPF and harshness analysis
    double lpfBandLowPass3200Coeff = 1.0, lpfBandLowPass7200Coeff = 1.0;
    double lpfBandLowPass12500Coeff = 1.0, lpfBandLowPass1600Coeff = 1.0;
    double lpfBandEnvelopeRiseCoeff = 1.0, lpfBandEnvelopeFallCoeff = 1.0;
    double brillianceFastRiseCoeff = 1.0, brillianceFastFallCoeff = 1.0;
    double brillianceSlowRiseCoeff = 1.0, brillianceSlowFallCoeff = 1.0;
    double brillianceMeanSquareRiseCoeff = 1.0, brillianceMeanSquareFallCoeff = 1.0;
    double lpfCutoffDownCoeff = 1.0, lpfCutoffUpCoeff = 1.0;
    double lpfBlendRiseCoeff = 1.0, lpfBlendFallCoeff = 1.0;
    // rate-fixed parts of the tick's designs: audio shelf g at 64 and 8100 Hz, and
    // sin and cos of the display shelves' and the compensation peak's w0
    std::array<double, 2> audioShelfG {};
    std::array<double, 3> designSinW0 {}, designCosW0 {}; // 64 Hz, 170 Hz, 8100 Hz

    // Adaptive LPF and auto level, prepared with the rate: the cutoff ranges (Live floor,
    // ceiling, Master floor, ceiling), the cutoff lpfG was designed for (NaN: none yet) and
    // the Master-mode auto level RMS rates.
    std::array<double, 4> lpfCutoffRangesHz { 8800.0, 18500.0, 14000.0, 20000.0 };
    double lpfDesignedCutoffHz = 0.0;
    double autoLevelMasterRmsRiseCoeff = 1.0, autoLevelMasterRmsFallCoeff = 1.0;

    // Designs memoised from the smoothed values they were made for (NaN: none yet): Auto
    // Level's proportion from the summed band gains, the audition band-passes' g, damping,
    // normaliser and output scale (low mid, mid) from the bells' g, k and gain term.
    double autoLevelProportionSumDb = std::numeric_limits<double>::quiet_NaN();
    double autoLevelProportion = 0.0;
    std::array<double, 6> auditionBellDesignInputs { std::numeric_limits<double>::quiet_NaN() };
    std::array<double, 8> auditionBellDesign {}; // g, k', h, gain over damping; two lanes each

    // 30. The inputs the tick last designed for; a design is redone only when its inputs
    //     change (NaN: nothing designed since the filters were made neutral).
    double designedBassDb = 0.0;
    double designedHighDb = 0.0;
    std::array<double, 2> designedBellCentreHz {};
    std::array<double, 2> designedBellGainDb {};
    std::array<double, 2> designedBellQ {};

private:
    // Marks every memoised design stale (the tick's, the HPF's) and wakes the coefficient
    // smoothing, after the filters were made neutral or re-rated.
    void forgetDesigns() noexcept;
    void designShelvesAndPeak() noexcept;
    void designBells() noexcept;
    void scoreCandidates (CandidateScores& scores) const noexcept;
    double candidateScoreAt (CandidateLanes CandidateScores::*set, bool lowMid, int index) const noexcept;
    void updateSmartSelection (const CandidateScores& scores) noexcept;
    void applySmartLaws (const CandidateScores& scores) noexcept;
    void prepareAntiAliasFilters() noexcept;
};
} // namespace korvalent
