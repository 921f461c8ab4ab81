#pragma once

// Stage 12: the band audition outputs. While an audition is active, each band's
// contribution as the main path would add it is recomputed from the engine's input with
// filter states of its own, scaled by EQ Blend and the band's weights, and passed through
// copies of the main high-pass and low-pass. All four bands run whichever is auditioned,
// so cross-fades between bands are seamless; the block loop clears the states when an
// audition ends, so the next one starts from rest.
//
// State layouts, lane by lane: shelves bass s1 (left, right), s2, then high s1, s2; the
// compensation peak z1 (left, right), z2; the band-pass cascade per section s1 (low mid
// left, right, mid left, right), s2; the protection filters s1 of the four bands left, s2
// left, s1 right, s2 right.

#include "engine/CoreStages.h"
#include "engine/Inlining.h"

namespace korvalent
{
// The design of the low-mid and mid audition band-passes (lanes: low mid, mid): g, the
// damping widened so that the three-section cascade keeps the -3 dB bandwidth of one
// section with the bell's damping, the normaliser h, and the bell's gain term over its
// damping (its linear gain minus one). It follows the smoothed bell coefficients, so it is
// redone only when one of them moved.
KORVALENT_ALWAYS_INLINE void designAuditionBellBandPasses (KorvalentDSP& d) noexcept
{
    const std::array<double, 6> inputs { d.smoothedBellG[0],        d.smoothedBellG[1],
                                         d.smoothedBellK[0],        d.smoothedBellK[1],
                                         d.smoothedBellGainTerm[0], d.smoothedBellGainTerm[1] };
    if (sameNumbers (inputs.data(), d.auditionBellDesignInputs.data(), 6))
        return;

    d.auditionBellDesignInputs = inputs;

    // sqrt (2^(1/3) - 1)
    constexpr double cascadeWidening = 0.5098245285339587;

    const Stereo bellK = load<Stereo> (&inputs[2]);
    const Stereo g = clampOf (load<Stereo> (&inputs[0]), splat2 (0.0), splat2 (1.0e6));
    const Stereo k = clampOf (bellK / cascadeWidening, splat2 (1.0e-6), splat2 (1.0e6));
    const Stereo h = 1.0 / clampOf ((k + g) * g + 1.0, splat2 (1.0e-9), splat2 (1.0e9));
    const Stereo gainOverDamping = load<Stereo> (&inputs[4]) / clampOf (bellK, splat2 (1.0e-6), splat2 (1.0e6));

    store (&d.auditionBellDesign[0], g);
    store (&d.auditionBellDesign[2], k);
    store (&d.auditionBellDesign[4], h);
    store (&d.auditionBellDesign[6], gainOverDamping);
}

// The low-mid and mid audition band-passes, both bands and both channels as the lanes of a
// Quad (low mid left, right, mid left, right): three identical state-variable sections in
// series, each normalised to unity gain at the centre.
KORVALENT_ALWAYS_INLINE Quad auditionBellBandPass (KorvalentDSP& d, Quad x) noexcept
{
    const auto& design = d.auditionBellDesign;
    const Quad g4 { design[0], design[0], design[1], design[1] };
    const Quad k4 { design[2], design[2], design[3], design[3] };
    const Quad h4 { design[4], design[4], design[5], design[5] };

    for (size_t section = 0; section < 3; ++section)
    {
        double* states = &d.auditionBandPassStates[section * 8];
        Quad s1 = load<Quad> (states), s2 = load<Quad> (states + 4);
        x = k4 * bellBandPass (x, g4, h4, s1, s2);
        store (states, s1);
        store (states + 4, s2);
    }

    return x;
}

// The main HPF and LPF designs on each band's audition samples (bands 0..3 as the lanes of
// a Quad per channel) with their own states, blended linearly by the main path's amounts.
KORVALENT_ALWAYS_INLINE void applyAuditionProtectionFilters (KorvalentDSP& d, Quad& left, Quad& right) noexcept
{
    const Quad hpfAmount = splat4 (dspmath::clip (d.smoothedHpfAmount));
    const Quad lpfAmount = splat4 (dspmath::clip (d.lpfBlendAmount));

    Quad* const channels[2] = { &left, &right };
    for (size_t c = 0; c < 2; ++c)
    {
        Quad y = *channels[c];

        double* hpf = &d.auditionHpfStates[c * 8];
        Quad s1 = load<Quad> (hpf), s2 = load<Quad> (hpf + 4);
        const Quad high = stateVariableHighPass (y, splat4 (d.hpfG), splat4 (d.hpfK), splat4 (d.hpfH), s1, s2);
        store (hpf, s1);
        store (hpf + 4, s2);
        y = y + (high - y) * hpfAmount;

        double* lpf = &d.auditionLpfStates[c * 8];
        s1 = load<Quad> (lpf);
        s2 = load<Quad> (lpf + 4);
        const Quad low = stateVariableLowPass (y, splat4 (d.lpfG), splat4 (d.lpfH), s1, s2);
        store (lpf, s1);
        store (lpf + 4, s2);
        *channels[c] = y + (low - y) * lpfAmount;
    }
}

// Stage 12, run only while an audition is active.
KORVALENT_ALWAYS_INLINE void updateAuditionOutputs (KorvalentDSP& d, const FrameSignals& frame) noexcept
{
    const Stereo x = frame.inputPair;
    const double blend = dspmath::clip (d.smoothedEqBlend);
    const auto& w = d.contributionWeights; // bass, compensation, low mid, mid, high

    // Bass: the two low shelves and the compensation peak.
    Stereo s1 = load<Stereo> (&d.auditionShelfStates[0]);
    Stereo s2 = load<Stereo> (&d.auditionShelfStates[2]);
    const Stereo bassShelf = lowShelfPair (x, splat2 (d.smoothedShelfG[0]), splat2 (d.smoothedShelfA[0]), s1, s2);
    store (&d.auditionShelfStates[0], s1);
    store (&d.auditionShelfStates[2], s2);

    constexpr size_t slot = KorvalentDSP::compensationSlot;
    const auto& q = d.smoothedBiquad;
    Stereo z1 = load<Stereo> (&d.auditionCompensationStates[0]);
    Stereo z2 = load<Stereo> (&d.auditionCompensationStates[2]);
    const Stereo peak = biquadTdf2 (x, splat2 (q[slot]), splat2 (q[5 + slot]), splat2 (q[10 + slot]),
                                    splat2 (q[15 + slot]), splat2 (q[20 + slot]), z1, z2);
    store (&d.auditionCompensationStates[0], z1);
    store (&d.auditionCompensationStates[2], z2);

    const Stereo bass = blend * (w[0] * (bassShelf - x) + w[1] * (peak - x));

    // High: the two high shelves.
    s1 = load<Stereo> (&d.auditionShelfStates[4]);
    s2 = load<Stereo> (&d.auditionShelfStates[6]);
    const Stereo highShelf = highShelfPair (x, splat2 (d.smoothedShelfG[1]), splat2 (d.smoothedShelfA[1]), s1, s2);
    store (&d.auditionShelfStates[4], s1);
    store (&d.auditionShelfStates[6], s2);

    const Stereo high = blend * w[4] * (highShelf - x);

    // Low mid and mid, weighted by mid and side (lanes: low mid, mid). The gain term over
    // the damping is the bell's linear gain minus one.
    designAuditionBellBandPasses (d);
    const Quad band = auditionBellBandPass (d, Quad { x[0], x[1], x[0], x[1] });
    const Stereo bandLeft { band[0], band[2] }, bandRight { band[1], band[3] };
    const auto& ms = d.smartMsWeights; // low mid M, S, mid M, S
    const Stereo mid = (bandLeft + bandRight) / 2.0 * clampOf (Stereo { ms[0], ms[2] }, splat2 (0.0), splat2 (1.5));
    const Stereo side = (bandLeft - bandRight) / 2.0 * clampOf (Stereo { ms[1], ms[3] }, splat2 (0.0), splat2 (1.5));
    const Stereo scale = blend * Stereo { w[2], w[3] } * load<Stereo> (&d.auditionBellDesign[6]);
    const Stereo bellLeft = scale * (mid + side), bellRight = scale * (mid - side);

    Quad left { bass[0], bellLeft[0], bellLeft[1], high[0] };
    Quad right { bass[1], bellRight[0], bellRight[1], high[1] };
    applyAuditionProtectionFilters (d, left, right);

    store (&d.auditionOutputs[0], left);
    store (&d.auditionOutputs[4], right);
}
} // namespace korvalent
