// The audio thread's per-sample road: the block loop of the processor and the engine's
// eighteen stages, compiled as one unit so that the whole path inlines into one loop.
//
// Why the engine has this shape: the stages are small and many, so calls between them and
// frames passed through memory cost as much as the arithmetic. Every stage is an inline
// function in a header of its own, included here; the loop is flattened, so each sample runs
// as straight-line code with the frame in registers, and only the 16-sample control tick and
// the rare events (mode switch, audition end) are calls. Left and right, and parallel bands,
// are SIMD lanes (Lanes.h) that give the scalar results to the bit. The loop exists three
// times: for baseline x86-64 and, as target-specific twins of the same source, for AVX2 and
// AVX-512; the dispatch picks one per block. The unit is compiled without errno for math
// functions and without floating-point contraction, so every twin and every compiler give
// the same bits.

#include "engine/AdaptiveLowPass.h"
#include "engine/AuditionOutputs.h"
#include "engine/AutoLevel.h"
#include "engine/CandidateScoring.h"
#include "engine/ColourStage.h"
#include "engine/EngineDispatch.h"
#include "engine/Inlining.h"
#include "engine/LowFocus.h"
#include "engine/MasteringLookahead.h"
#include "engine/TransientDetector.h"
#include "engine/PerceptualAnalyser.h"
#include "engine/ProgrammeAnalysis.h"
#include "engine/SmartLaws.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace korvalent
{
namespace
{
constexpr double inputLimit = 1.0e6;
constexpr double outputLimit = 16.0;

// Every input sample passes here before anything else sees it: a non-finite sample counts
// as silence, and a finite one is bounded far above any real signal so that no filter or
// analysis state can overflow; ordinary audio passes bit for bit.
inline double boundedInput (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0;

    return dspmath::clampValue (value, -inputLimit, inputLimit);
}

// Nothing non-finite or runaway ever leaves the plug-in.
inline double safeOutput (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0;

    return dspmath::clampValue (value, -outputLimit, outputLimit);
}

inline double nextBypassRampValue (KorvalentAudioProcessor::LinearRamp& ramp) noexcept
{
    if (ramp.countdown <= 0)
        return ramp.target;

    --ramp.countdown;
    // The last step lands exactly on the target, free of accumulated rounding.
    ramp.current = ramp.countdown == 0 ? ramp.target : ramp.current + ramp.step;
    return ramp.current;
}

// Stage 10: Master mode weighs every band 1; Live mode weights the smart bands by mid and
// side and runs the contribution guard.
KORVALENT_ALWAYS_INLINE void applyWeights (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    if (d.engineMasteringMode)
    {
        d.smartMsWeights.fill (1.0);
        d.contributionWeights.fill (1.0);
        return;
    }

    const bool lowMidSmart = d.lowMidSmartSwitch >= 0.5;
    const bool midSmart = d.midSmartSwitch >= 0.5;

    // The active candidates of both bands are read together, and only when a weighting
    // will use them; their mid focus only when a cut will (any gain not above 0 takes the
    // cut's law).
    const double lowMidDb = d.effectiveGainDb[1], midDb = d.effectiveGainDb[2];
    smartbands::CandidateShape<Stereo> shape {};
    if ((lowMidSmart && absOf (lowMidDb) >= 1.0e-5) || (midSmart && absOf (midDb) >= 1.0e-5))
        shape = smartbands::shapeOfPair (d, d.activeCandidate (true), smartbands::firstMidLane + d.activeCandidate (false),
                                         (lowMidSmart && ! (lowMidDb > 0.0)) || (midSmart && ! (midDb > 0.0)));

    if (lowMidSmart)
        applySmartMsDeltaWeight (d, frame.lowMidDelta, d.effectiveGainDb[1], true, shape);
    else
        d.smartMsWeights[0] = d.smartMsWeights[1] = 1.0;

    if (midSmart)
        applySmartMsDeltaWeight (d, frame.midDelta, d.effectiveGainDb[2], false, shape);
    else
        d.smartMsWeights[2] = d.smartMsWeights[3] = 1.0;

    // The shelves are never held back; the peak and the smart bells are.
    runContributionGuards (d, frame, lowMidSmart, midSmart);
}

// One frame through the eighteen stages, in order but for stage 12 (see below). Wide: the
// widest lanes of the loop's build (Quad, or Octet in the AVX-512 build), for stages with
// banks of more than four.
template <typename Wide>
KORVALENT_ALWAYS_INLINE Stereo processFrame (KorvalentDSP& d, Stereo input) noexcept
{
    FrameSignals frame;
    frame.inputPair = input;

    advanceProtectionRamps (d); // 1
    smoothControls (d); // 2
    updateHighPassCutoff (d); // 3
    runHighPass (d, frame); // 4
    sumBandGains (d); // 5
    setUpColour (d);

    ++d.tickCounter; // 6
    glideSmartCentres (d);
    if (d.tickCounter >= KorvalentDSP::controlTickLength) // 7
        d.runControlTick();

    smoothCoefficients (d); // 8
    runBandFilters (d, frame); // 9
    applyWeights (d, frame); // 10
    sumBands (d, frame); // 11

    analyseProgramme<Wide> (d, frame); // 13
    applyAutoLevel (d, frame); // 14
    splitContributions (d, frame); // 15
    applyLowFocus (d, frame); // 16
    applyColour<Wide> (d, frame); // 17

    // Stage 12 reads nothing stages 13 to 17 write; run here, its work fills the wait on the
    // long chain of stage 18 instead of lengthening the chain of stages 13 to 17.
    if (d.auditionActive) // 12
        updateAuditionOutputs (d, frame);

    applyAdaptiveLowPass (d, frame); // 18

    return frame.outputPair;
}

template <typename Wide>
KORVALENT_ALWAYS_INLINE void runFrames (KorvalentDSP& d, double* left, double* right, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const Stereo out = processFrame<Wide> (d, Stereo { left[i], right[i] });
        left[i] = out[0];
        right[i] = out[1];
    }
}

// The band audition cross-fade for one sample: five weights glide toward the selection
// and stay normalised, so switching bands never dips or doubles the level. Returns whether
// any band is audible.
inline bool advanceAuditionCrossFade (KorvalentAudioProcessor& p, int auditioned, bool noneAuditioned) noexcept
{
    const double fade = p.auditionFadeCoefficient;
    auto& bands = p.auditionBandWeights;

    p.auditionNormalWeight += fade * ((noneAuditioned ? 1.0 : 0.0) - p.auditionNormalWeight);

    for (int k = 0; k < 4; ++k)
        bands[(size_t) k] += fade * ((auditioned == k ? 1.0 : 0.0) - bands[(size_t) k]);

    const double weightSum = p.auditionNormalWeight + bands[0] + bands[1] + bands[2] + bands[3];

    if (weightSum > 1.0e-9)
    {
        p.auditionNormalWeight /= weightSum;

        for (auto& weight : bands)
            weight /= weightSum;
    }

    if (noneAuditioned && p.auditionNormalWeight > 0.999999)
    {
        p.auditionNormalWeight = 1.0;
        bands.fill (0.0);
    }

    return 0.0 + bands[0] + bands[1] + bands[2] + bands[3] > 1.0e-6;
}

// Wide: the widest lanes of this build, for the banks that have more than four members.
template <typename Wide, typename SampleType>
KORVALENT_ALWAYS_INLINE void runSampleLoop (KorvalentAudioProcessor& p, SampleType* leftChannel,
                                            SampleType* rightChannel, int numSamples) noexcept
{
    auto& dsp = p.dsp;
    const bool mono = rightChannel == nullptr;

    // The auditioned band is read once per block. With nothing auditioned and the weights
    // settled on the normal output, a cross-fade step leaves every weight as it is, so the
    // block skips it.
    const int auditioned = p.activeBandAudition.load (std::memory_order_relaxed);
    const bool noneAuditioned = auditioned < 0 || auditioned > 3;
    const auto& bands = p.auditionBandWeights;
    const bool crossFadeSettled = noneAuditioned && p.auditionNormalWeight == 1.0 && bands[0] == 0.0
                                  && bands[1] == 0.0 && bands[2] == 0.0 && bands[3] == 0.0;

    // The analyser's gate holds for the whole block; unprepared, it takes nothing.
    const bool analyserOn = p.perceptualTruthActive && p.perceptualTruthSampleRate > 0.0;

    if (crossFadeSettled && dsp.auditionActive)
    {
        dsp.auditionActive = false;
        dsp.clearAuditionState();
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double inLeft = boundedInput (static_cast<double> (leftChannel[i]));
        const double inRight = mono ? inLeft : boundedInput (static_cast<double> (rightChannel[i]));

        const double transitionGain = p.modeTransitionActive ? p.advanceMasteringModeTransition() : 1.0;

        bool auditionActive = false;

        if (! crossFadeSettled)
        {
            auditionActive = advanceAuditionCrossFade (p, auditioned, noneAuditioned);

            if (auditionActive != dsp.auditionActive)
            {
                dsp.auditionActive = auditionActive;

                if (! auditionActive)
                    dsp.clearAuditionState();
            }
        }

        // Engine input: the live input, or in Master mode the input 192 samples ago, with
        // wet and dry then delayed 256 samples more.
        Stereo wet { inLeft, inRight };
        Stereo dry = wet;

        if (p.masteringModeActive.load (std::memory_order_relaxed))
        {
            dsp.lookaheadInputLevel = dspmath::clampValue (0.5 * (std::abs (inLeft) + std::abs (inRight)), 0.0, 1.0e6);
            dsp.lookaheadLevelFresh = true;

            // The low-pass preview and the transient detector see the undelayed input here.
            setMasteringLpfPreviewSample (dsp, inLeft, inRight);
            p.advanceTransientDetector (inLeft, inRight);

            const auto index = static_cast<size_t> (std::clamp (p.lookaheadIndex, 0, p.lookaheadLength - 1));
            const Stereo delayed { p.lookaheadRing[0][index], p.lookaheadRing[1][index] };
            p.lookaheadRing[0][index] = inLeft;
            p.lookaheadRing[1][index] = inRight;
            p.lookaheadIndex = (static_cast<int> (index) + 1) % p.lookaheadLength;

            wet = processFrame<Wide> (dsp, delayed);

            double wetLeft = wet[0], wetRight = wet[1], dryLeft = 0.0, dryRight = 0.0;
            p.processMasteringLookahead (delayed[0], delayed[1], wetLeft, wetRight, dryLeft, dryRight);
            wet = Stereo { wetLeft, wetRight };
            dry = Stereo { dryLeft, dryRight };
        }
        else
        {
            wet = processFrame<Wide> (dsp, wet);
        }

        const auto& outputs = dsp.auditionOutputs;
        const double rampValue = nextBypassRampValue (p.bypassRamp);

        if (mono)
        {
            double wetMono = p.auditionNormalWeight * 0.5 * (wet[0] + wet[1]);

            if (auditionActive)
                for (size_t k = 0; k < 4; ++k)
                    wetMono += bands[k] * 0.5 * (outputs[k] + outputs[k + 4]);

            const double dryMono = 0.5 * (dry[0] + dry[1]);
            const double out = safeOutput (transitionGain * (wetMono + rampValue * (dryMono - wetMono)));

            if (analyserOn)
                feedPerceptualTruth<Wide> (p, static_cast<float> (out), static_cast<float> (out));

            leftChannel[i] = static_cast<SampleType> (out);
        }
        else
        {
            wet *= p.auditionNormalWeight;

            if (auditionActive)
                for (size_t k = 0; k < 4; ++k)
                    wet += bands[k] * Stereo { outputs[k], outputs[k + 4] };

            const Stereo out = transitionGain * (wet + rampValue * (dry - wet));
            const double outLeft = safeOutput (out[0]);
            const double outRight = safeOutput (out[1]);

            if (analyserOn)
                feedPerceptualTruth<Wide> (p, static_cast<float> (outLeft), static_cast<float> (outRight));

            leftChannel[i] = static_cast<SampleType> (outLeft);
            rightChannel[i] = static_cast<SampleType> (outRight);
        }

        if (++p.publishCountdown >= p.publishInterval)
        {
            p.publishCountdown = 0;
            p.publishVisualEqState();
        }
    }

    if (analyserOn)
        analysePendingPerceptualTruth<Wide> (p);
}

//==============================================================================
// The three builds of the loop. Everything the loops call inline is compiled into each of
// them; what is not inlined (the tick, the mode switch) is the same baseline code for all.

KORVALENT_FLATTEN void runFloatBaseline (KorvalentAudioProcessor& p, float* l, float* r, int n)
{
    runSampleLoop<Quad> (p, l, r, n);
}

KORVALENT_FLATTEN void runDoubleBaseline (KorvalentAudioProcessor& p, double* l, double* r, int n)
{
    runSampleLoop<Quad> (p, l, r, n);
}

KORVALENT_FLATTEN void processFramesBaseline (KorvalentDSP& d, double* l, double* r, int n)
{
    runFrames<Quad> (d, l, r, n);
}

// Pairs of lanes are the baseline's native width: wider groups would have their
// comparisons split into scalar ones.
KORVALENT_FLATTEN void scoreCandidatesBaseline (const KorvalentDSP& d, KorvalentDSP::CandidateScores& s) noexcept
{
    smartbands::scoreCandidateBank<Stereo> (d, s);
}

constexpr EngineKernel baselineKernel { EngineInstructionSet::baseline, runFloatBaseline, runDoubleBaseline,
                                        processFramesBaseline, scoreCandidatesBaseline };

#if KORVALENT_HAS_AVX2_KERNEL
[[gnu::flatten, gnu::target ("avx2")]] void runFloatAvx2 (KorvalentAudioProcessor& p, float* l, float* r, int n)
{
    runSampleLoop<Quad> (p, l, r, n);
}

[[gnu::flatten, gnu::target ("avx2")]] void runDoubleAvx2 (KorvalentAudioProcessor& p, double* l, double* r, int n)
{
    runSampleLoop<Quad> (p, l, r, n);
}

[[gnu::flatten, gnu::target ("avx2")]] void processFramesAvx2 (KorvalentDSP& d, double* l, double* r, int n)
{
    runFrames<Quad> (d, l, r, n);
}

[[gnu::flatten, gnu::target ("avx2")]] void scoreCandidatesAvx2 (const KorvalentDSP& d,
                                                                  KorvalentDSP::CandidateScores& s) noexcept
{
    smartbands::scoreCandidateBank<Quad> (d, s);
}

constexpr EngineKernel avx2Kernel { EngineInstructionSet::avx2, runFloatAvx2, runDoubleAvx2, processFramesAvx2,
                                    scoreCandidatesAvx2 };

// AVX-512: the AVX2 build with twice the vector registers, and the wide banks in Octets.
#define KORVALENT_AVX512_TARGET gnu::target ("avx2,avx512f,avx512vl,avx512dq")

[[gnu::flatten, KORVALENT_AVX512_TARGET]] void runFloatAvx512 (KorvalentAudioProcessor& p, float* l, float* r, int n)
{
    runSampleLoop<Octet> (p, l, r, n);
}

[[gnu::flatten, KORVALENT_AVX512_TARGET]] void runDoubleAvx512 (KorvalentAudioProcessor& p, double* l, double* r, int n)
{
    runSampleLoop<Octet> (p, l, r, n);
}

[[gnu::flatten, KORVALENT_AVX512_TARGET]] void processFramesAvx512 (KorvalentDSP& d, double* l, double* r, int n)
{
    runFrames<Octet> (d, l, r, n);
}

[[gnu::flatten, KORVALENT_AVX512_TARGET]] void scoreCandidatesAvx512 (const KorvalentDSP& d,
                                                                     KorvalentDSP::CandidateScores& s) noexcept
{
    smartbands::scoreCandidateBank<Octet> (d, s);
}

constexpr EngineKernel avx512Kernel { EngineInstructionSet::avx512, runFloatAvx512, runDoubleAvx512,
                                      processFramesAvx512, scoreCandidatesAvx512 };
#endif
} // namespace

const EngineKernel& engineKernelFor (EngineInstructionSet instructionSet) noexcept
{
#if KORVALENT_HAS_AVX2_KERNEL
    if (instructionSet == EngineInstructionSet::avx2)
        return avx2Kernel;
    if (instructionSet == EngineInstructionSet::avx512)
        return avx512Kernel;
#endif
    juce::ignoreUnused (instructionSet);
    return baselineKernel;
}

void KorvalentDSP::processSample (double& left, double& right) noexcept
{
    activeEngineKernel().processFrames (*this, &left, &right, 1);
}
} // namespace korvalent
