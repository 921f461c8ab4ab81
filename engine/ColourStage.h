#pragma once

// Colour: the per-sample set-up (stage 5) and the saturation stage (stage 17). The shaper
// changes timbre rather than level: a bias tracker makes the shaping slightly asymmetric,
// and only the delta (shaped minus unshaped) is tone-filtered, stripped of the part that
// follows the input, freed of DC, oversampled and band-limited before it is added back to
// the untouched input. Master mode adds a second, lighter shaper on the result. Left and
// right are the lanes of a Stereo; the hyperbolic tangents of a frame are taken together.

#include "engine/CoreStages.h"
#include "engine/LaneMath.h"

#include <cmath>
#include <type_traits>

namespace korvalent
{
// 2x below 160 kHz, 4x in Master mode below 64 kHz, none from 160 kHz.
inline int colourOversamplingFactor (double engineRate, bool mastering) noexcept
{
    if (engineRate >= 160000.0)
        return 1;
    return mastering && engineRate < 64000.0 ? 4 : 2;
}

// The small fixed gain that makes up for the level the removed delta parts take away.
inline double colourLevelCompensation (double drive, bool mastering) noexcept
{
    const double u = dspmath::clip (drive);
    return 1.0 + u * u * (3.0 - 2.0 * u) * (mastering ? 0.045 : 0.062);
}

//==============================================================================
// Stage 5: drive, coefficients, tone mix and brightness of this sample, from the smoothed
// controls and the analysis indices as the previous sample left them. The two exponentials
// are taken again only when their corners move.
inline void setUpColour (KorvalentDSP& d) noexcept
{
    using dspmath::clampValue;
    auto& s = d.colourSetUp;
    const double fs = d.engineSampleRate;
    const bool master = d.engineMasteringMode;

    const double m = dspmath::clip (d.smoothedColour);
    const auto& gain = d.smoothedGainDb; // bass, low mid, mid, high
    const double bassBoost = maxOf (gain[0], 0.0);
    const double highBoost = maxOf (gain[3], 0.0);
    const double presence = clampValue (0.075 * maxOf (gain[2], 0.0) + 0.045 * maxOf (gain[1], 0.0), 0.0, 0.85);
    const double h = d.harshnessIndex;
    const double a = d.airIndex;
    const double p = d.masteringPreviewIndex;

    const double drift = master ? clampValue (0.42 * p + 0.18 * h + 0.035 * a, 0.0, 0.3) : 0.0;
    s.drive = master ? clampValue ((1.02 + 0.18 * drift) * m, 0.0, 1.0)
                     : clampValue ((1.08 + 0.035 * bassBoost / 8.0 + 0.025 * presence) * m, 0.0, 1.0);

    // Nothing downstream reads the rest while the stage is off.
    if (s.drive <= 1.0e-9)
        return;

    const double biasCornerHz = clampValue (18.0 + 0.875 * bassBoost, 0.0, 0.45 * fs);
    if (! (biasCornerHz == s.biasCornerHz))
    {
        s.biasCornerHz = biasCornerHz;
        s.biasCoeff = dspmath::cornerCoefficient (biasCornerHz, 0.22, fs);
    }

    double toneCornerHz = 5200.0 - 420.0 * (highBoost / 8.0) - 520.0 * presence - 12.0 * d.bandGainSums.cutDb;
    toneCornerHz = toneCornerHz < 3400.0 ? 3400.0 : minOf (toneCornerHz, 6200.0);
    toneCornerHz = minOf (toneCornerHz, 0.45 * fs);
    if (! (toneCornerHz == s.toneCornerHz))
    {
        s.toneCornerHz = toneCornerHz;
        s.toneCoeff = dspmath::cornerCoefficient (toneCornerHz, 0.82, fs);
    }

    const double lowMidCut = maxOf (-gain[1], 0.0);
    const double midCut = maxOf (-gain[2], 0.0);
    const double common = clampValue ((0.2 + 0.1 * presence + 0.012 * bassBoost / 8.0 - 0.006 * highBoost / 8.0
                                       - 0.000625 * (lowMidCut + midCut))
                                          * m,
                                      0.0, 0.4);
    const double brightness = clampValue (0.13 * h + 0.045 * a, 0.0, 0.18);
    s.previewIndex = p;

    if (! master)
    {
        s.toneMix = clampValue (0.012 * m + common, 0.0, 0.42);
        s.brightness = brightness;
        s.masteringDrive = s.masteringMix = 0.0;
        return;
    }

    s.toneMix = clampValue ((0.055 + 0.32 * drift) * m + common, 0.0, 0.58);
    s.brightness = clampValue (0.55 * brightness + 0.4 * drift, 0.0, 0.3);

    // The second shaper: lighter, and mixed in at most 30 %.
    const double boostShare = clampValue (0.0125 * d.bandGainSums.boostDb, 0.0, 0.07);
    const double harshShare = clampValue (0.32 * p + 0.12 * h + 0.025 * a, 0.0, 0.24);
    s.masteringDrive = clampValue ((0.48 + boostShare + 0.16 * harshShare) * m, 0.0, 0.64);
    s.masteringMix = clampValue ((0.2 + boostShare + 0.08 * harshShare) * (m * m), 0.0, 0.3);
}

//==============================================================================
// The two shaping curves. Each is split at its hyperbolic tangents: `arguments` gives the
// clamped input and the three tangent arguments, `shaped` the result from their tangents,
// so a frame's tangents can be taken in one batch. T is double or Stereo.

// What both curves share: the biased, clamped input u and the arguments of tanh (u v),
// tanh ((u + o) v) and tanh (o v), o the even-order offset.
struct ShaperCurve
{
    double biasGain = 0.0;
    double offset = 0.0;
    double drive = 1.0; // v
    double asymmetry = 0.0;
    double evenWeight = 0.0;
    double cubic = 0.0;
    double blend = 0.0;
    double outputGain = 0.0;
    double dcRemoval = 0.0;

    template <typename T>
    T arguments (T x, T bias, T* tanhArguments) const noexcept
    {
        const T u = clampOf<T> (x + biasGain * bias + offset, -2.2 + T {}, 2.2 + T {});
        const T o = minOf (u * u, 5.0 + T {}) * asymmetry;
        tanhArguments[0] = u * drive;
        tanhArguments[1] = (u + o) * drive;
        tanhArguments[2] = o * drive;
        return u;
    }
};

// The colour waveshaper's values for one drive b, tone f and preview index: bias gain h,
// offset g b, asymmetry A, even weight w, cubic k, blend s e, output gain K e and the
// offset's DC g b (0.08 + 0.05 b).
struct DeskCurve : ShaperCurve
{

    DeskCurve (double b, double f, double previewIndex, bool mastering) noexcept
    {
        using dspmath::clampValue;
        b = dspmath::clip (b);
        f = dspmath::clip (f);
        const double e = b * b * (3.0 - 2.0 * b);
        const double fb = f * b;
        double g, s, k;

        if (mastering)
        {
            const double p = clampValue (0.55 * previewIndex + 0.85 * f, 0.0, 0.42);
            biasGain = 0.01 + 0.02 * b + 0.004 * p;
            g = 0.00085 + 0.00105 * f + 0.00045 * p;
            drive = 1.0 + 0.86 * b + 0.16 * fb + 0.18 * p;
            asymmetry = clampValue (0.012 * e + 0.009 * fb + 0.006 * p, 0.0, 0.04);
            evenWeight = clampValue (0.09 * e + 0.04 * fb + 0.055 * p, 0.0, 0.18);
            cubic = 0.014 + 0.052 * b + 0.01 * p;
            s = 0.54;
            k = 0.72 + 0.44 * b + 0.2 * p;
        }
        else
        {
            biasGain = 0.018 + 0.034 * b;
            g = 0.00145 + 0.00075 * f;
            drive = 1.0 + 0.98 * b + 0.07 * fb;
            asymmetry = clampValue (0.016 * e + 0.006 * fb, 0.0, 0.034);
            evenWeight = clampValue (0.088 * e + 0.024 * fb, 0.0, 0.15);
            cubic = 0.02 + 0.078 * b;
            s = 0.5;
            k = 0.78 + 0.42 * b;
        }

        offset = g * b;
        blend = s * e;
        outputGain = k * e;
        dcRemoval = g * b * (0.08 + 0.05 * b);
    }

    // The shaped sample: the input plus a blend of a soft cubic and a tanh curve minus the
    // clipped input, an even-order term from the offset o, less the offset's own DC.
    template <typename T>
    T shaped (T x, T u, const T* tanhs) const noexcept
    {
        const T t = tanhs[0] / drive;
        const T r = u - cubic * (u * u * u);
        return x + outputGain * (blend * (t - r) + r + evenWeight * ((tanhs[1] - tanhs[2]) / drive - t) - u - dcRemoval);
    }
};

// The second shaper's curve for drive b, tone f and preview index; gives a delta. Its
// offset is dc, blend 0.42 e, output gain (0.38 + 0.24 b + o) e, DC (0.08 + 0.04 b) dc.
struct MasteringCurve : ShaperCurve
{
    bool active = false;

    MasteringCurve (double b, double f, double previewIndex) noexcept
    {
        using dspmath::clampValue;
        b = minOf (b, 1.0);
        if (b < 0.0 || b <= 1.0e-9)
            return;

        active = true;
        const double e = b * b * (3.0 - 2.0 * b);
        f = dspmath::clip (f);
        const double p = clampValue (0.4 * previewIndex + 0.8 * f, 0.0, 0.42);
        offset = (0.00042 + 0.0004 * f + 0.00036 * p) * b;
        biasGain = 0.01 + 0.026 * b + 0.006 * p;
        const double o = 0.12 * p;
        drive = 1.0 + 0.68 * b + 0.06 * f * b + o;
        asymmetry = clampValue (0.006 * e + 0.0032 * f * b + 0.0038 * p, 0.0, 0.018);
        cubic = 0.012 + 0.036 * b + 0.008 * p;
        evenWeight = clampValue (0.018 * f * b + 0.042 * e + 0.034 * p, 0.0, 0.095);
        blend = 0.42 * e;
        outputGain = (0.38 + 0.24 * b + o) * e;
        dcRemoval = (0.08 + 0.04 * b) * offset;
    }

    template <typename T>
    T shaped (T, T u, const T* tanhs) const noexcept
    {
        if (! active)
            return T {};

        const T r = u - cubic * (u * u * u);
        return outputGain
               * (blend * (tanhs[0] / drive - r) + r + evenWeight * ((tanhs[1] - tanhs[2]) / drive - tanhs[0] / drive)
                  - u - dcRemoval);
    }
};

// The curves on one sample, with the tangents taken one by one.
template <typename Curve>
inline double shapeSample (const Curve& curve, double x, double bias) noexcept
{
    double tanhs[3];
    const double u = curve.arguments (x, bias, tanhs);
    for (auto& t : tanhs)
        t = tanhOf (t);
    return curve.shaped (x, u, tanhs);
}

// The colour waveshaper: x plus its shaping (x itself at drive 1e-9 or below).
inline double subtleDeskStage (double x, double drive, double bias, double tone, double previewIndex,
                               bool mastering) noexcept
{
    if (dspmath::clip (drive) <= 1.0e-9)
        return x;
    return shapeSample (DeskCurve (drive, tone, previewIndex, mastering), x, bias);
}

// The second shaper's curve: its delta.
inline double masteringShaperCurve (double x, double drive, double bias, double tone, double previewIndex) noexcept
{
    return shapeSample (MasteringCurve (drive, tone, previewIndex), x, bias);
}

//==============================================================================
// The anti-alias cascade: four transposed direct form II sections in series.

template <typename T>
struct AntiAliasSections
{
    T first[4] {};
    T second[4] {};
};

template <typename T>
inline T antiAliasLowPass (const AntiAliasCoefficients& design, AntiAliasSections<T>& state, T x) noexcept
{
    const auto& c = design.coefficients;
    for (size_t s = 0; s < 4; ++s)
        x = biquadTdf2<T> (x, splatTo<T> (c[s]), splatTo<T> (c[4 + s]), splatTo<T> (c[8 + s]), splatTo<T> (c[12 + s]),
                           splatTo<T> (c[16 + s]), state.first[s], state.second[s]);
    return x;
}

// The channels' words as lanes, four sections at a time (whole vectors moved and
// interleaved rather than one double at a time).
inline AntiAliasSections<Stereo> loadSections (const std::array<AntiAliasState, 2>& channels) noexcept
{
    AntiAliasSections<Stereo> lanes;
    for (size_t word = 0; word < 2; ++word)
    {
        const Quad left = load<Quad> (channels[0].states.data() + 4 * word);
        const Quad right = load<Quad> (channels[1].states.data() + 4 * word);
        Stereo* sections = word == 0 ? lanes.first : lanes.second;
        for (int s = 0; s < 4; ++s)
            sections[s] = Stereo { left[s], right[s] };
    }
    return lanes;
}

inline void storeSections (std::array<AntiAliasState, 2>& channels, const AntiAliasSections<Stereo>& lanes) noexcept
{
    for (size_t word = 0; word < 2; ++word)
    {
        const Stereo* s = word == 0 ? lanes.first : lanes.second;
        store (channels[0].states.data() + 4 * word, Quad { s[0][0], s[1][0], s[2][0], s[3][0] });
        store (channels[1].states.data() + 4 * word, Quad { s[0][1], s[1][1], s[2][1], s[3][1] });
    }
}

//==============================================================================
// One shaper on the sub-samples of a frame.

// The coefficients a shaper runs with at its rate.
struct ShaperCoefficients
{
    double lowTracker, bias, tone, toneMix, dcTracker;
    double correlation, correctionLimit, correctionScale;
};

// Envelope-correction constants for drive b: the colour shaper's by mode, the second
// shaper's in both modes.
inline void setCorrection (ShaperCoefficients& c, double correlation, double b, double limit0, double limit1,
                           double scale0, double scale1) noexcept
{
    const double g = dspmath::clip (b);
    c.correlation = correlation;
    c.correctionLimit = limit0 + limit1 * g;
    c.correctionScale = scale0 + scale1 * g;
}

// The bias trackers over the sub-samples: slow[i] is the slow tracker after sub-sample i.
inline void trackBias (ColourShaperState& state, const ShaperCoefficients& c, const Stereo* inputs, Stereo* slow,
                       int n) noexcept
{
    Stereo biasFast = load<Stereo> (state.biasFast.data());
    Stereo biasSlow = load<Stereo> (state.biasSlow.data());
    for (int i = 0; i < n; ++i)
    {
        follow (biasFast, inputs[i], splat2 (c.lowTracker));
        follow (biasSlow, biasFast, splat2 (c.bias));
        slow[i] = biasSlow;
    }
    store (state.biasFast.data(), biasFast);
    store (state.biasSlow.data(), biasSlow);
}

// What follows the curve, sub-sample by sub-sample: the delta tone filter, the removal of
// the delta's part that follows the input (within a small limit) and the DC tracker.
inline void finishDeltas (ColourShaperState& state, const ShaperCoefficients& c, bool addInput, const Stereo* inputs,
                          const Stereo* deltas, Stereo* results, int n) noexcept
{
    Stereo tone = load<Stereo> (state.deltaTone.data());
    Stereo power = load<Stereo> (state.inputPower.data());
    Stereo correlation = load<Stereo> (state.correlation.data());
    Stereo dc = load<Stereo> (state.dcTracker.data());
    const Stereo limit = splat2 (c.correctionLimit);

    for (int i = 0; i < n; ++i)
    {
        const Stereo x = inputs[i];
        Stereo delta = deltas[i];

        follow (tone, delta, splat2 (c.tone));
        delta = delta + c.toneMix * (tone - delta);

        follow (power, x * x, splat2 (c.correlation));
        follow (correlation, x * delta, splat2 (c.correlation));
        delta = delta - clampOf (correlation / (power + 1.0e-8), -limit, limit) * x * c.correctionScale;

        follow (dc, delta, splat2 (c.dcTracker));
        results[i] = addInput ? x + delta - dc : delta - dc;
    }

    store (state.deltaTone.data(), tone);
    store (state.inputPower.data(), power);
    store (state.correlation.data(), correlation);
    store (state.dcTracker.data(), dc);
}

// The processed sub-samples of one shaper: bias tracking, the curve, the delta tone
// filter, the removal of the delta's part that follows the input (within a small limit)
// and the DC tracker. Writes each sub-sample's result: the shaped sample (input plus the
// processed delta) when `addInput`, else the processed delta. N is at most 4.
template <typename Curve>
inline void runShaper (ColourShaperState& state, const Curve& curve, const ShaperCoefficients& c, bool addInput,
                       const Stereo* inputs, Stereo* results, int n) noexcept
{
    Stereo slow[4], u[4], deltas[4];
    // The three arguments of every sub-sample, argument by argument: tanhs[2 n j + 2 i]
    // holds argument j of sub-sample i (two lanes). The third, from the small even-order
    // offset, always lies in tanh's series range, so its lanes take the shorter form.
    double tanhs[4 * 6];

    // The tracker chain first, then every tangent of the frame in one batch.
    trackBias (state, c, inputs, slow, n);
    for (int i = 0; i < n; ++i)
    {
        Stereo arguments[3];
        u[i] = curve.arguments (inputs[i], slow[i], arguments);
        for (int j = 0; j < 3; ++j)
            store (&tanhs[2 * n * j + 2 * i], arguments[j]);
    }

    // 6 n values (n = 1, 2 or 4): Quads, and Stereos at 1x.
    if (n == 1)
        for (int k = 0; k < 6; k += 2)
            store (&tanhs[k], tanhOf (load<Stereo> (&tanhs[k])));
    else
        for (int k = 0; k < 6 * n; k += 4)
        {
            // Each half is loaded as it was stored: a load spanning two stores would wait
            // for both to reach the cache instead of taking them from the store queue.
            const Quad values = tanhOf (join (load<Stereo> (&tanhs[k]), load<Stereo> (&tanhs[k + 2])));
            store (&tanhs[k], lowHalf (values));
            store (&tanhs[k + 2], highHalf (values));
        }

    for (int i = 0; i < n; ++i)
    {
        const Stereo values[3] = { load<Stereo> (&tanhs[2 * i]), load<Stereo> (&tanhs[2 * n + 2 * i]),
                                   load<Stereo> (&tanhs[4 * n + 2 * i]) };
        deltas[i] = curve.shaped (inputs[i], u[i], values);
        if (addInput)
            deltas[i] = deltas[i] - inputs[i];
    }

    finishDeltas (state, c, addInput, inputs, deltas, results, n);
}

//==============================================================================
// The AVX-512 build runs a shaper's sub-samples side by side: V holds every sub-sample of the
// frame, left and right of each (a Quad at 2x, an Octet at 4x). What does not depend on the
// previous sub-sample (the curve, its tangents) runs once for all of them; the trackers stay
// a chain of Stereos. Each lane computes what the Stereo code computes.

namespace colourlanes
{
template <typename V>
struct SubSamples;

// 2x: two sub-samples. The tangents of the first two arguments go as one Octet, the third
// (always in the series range, so its shortcut is always taken) as a Quad.
template <>
struct SubSamples<Quad>
{
    static constexpr int count = 2;

    static Quad pack (const Stereo* s) noexcept { return join (s[0], s[1]); }

    static void unpack (Quad v, Stereo* s) noexcept
    {
        s[0] = lowHalf (v);
        s[1] = highHalf (v);
    }

    static void tangents (Quad* a) noexcept
    {
        const Octet both = tanhOf (join (a[0], a[1]));
        a[0] = lowHalf (both);
        a[1] = highHalf (both);
        a[2] = tanhOf (a[2]);
    }
};

// 4x: four sub-samples, an Octet per argument.
template <>
struct SubSamples<Octet>
{
    static constexpr int count = 4;

    static Octet pack (const Stereo* s) noexcept { return join (join (s[0], s[1]), join (s[2], s[3])); }

    static void unpack (Octet v, Stereo* s) noexcept
    {
        SubSamples<Quad>::unpack (lowHalf (v), s);
        SubSamples<Quad>::unpack (highHalf (v), s + 2);
    }

    static void tangents (Octet* a) noexcept
    {
        for (int j = 0; j < 3; ++j)
            a[j] = tanhOf (a[j]);
    }
};
} // namespace colourlanes

// runShaper with the curve and its tangents on all sub-samples at once (V: see above).
template <typename V, typename Curve>
inline void runShaperSideBySide (ColourShaperState& state, const Curve& curve, const ShaperCoefficients& c,
                                 bool addInput, const Stereo* inputs, Stereo* results) noexcept
{
    using Lanes = colourlanes::SubSamples<V>;
    constexpr int n = Lanes::count;
    Stereo slow[4], deltas[4];
    trackBias (state, c, inputs, slow, n);

    const V x = Lanes::pack (inputs);
    V tangents[3];
    const V u = curve.arguments (x, Lanes::pack (slow), tangents);
    Lanes::tangents (tangents);
    V shaped = curve.shaped (x, u, tangents);
    if (addInput)
        shaped = shaped - x;
    Lanes::unpack (shaped, deltas);

    finishDeltas (state, c, addInput, inputs, deltas, results, n);
}

// The n sub-samples between the previous input and x, linearly; the last is x itself at 2x.
inline void interpolate (Stereo previous, Stereo x, int n, Stereo* inputs) noexcept
{
    if (n == 1)
        inputs[0] = x;
    else if (n == 2)
    {
        inputs[0] = (previous + x) / 2.0;
        inputs[1] = x;
    }
    else
        for (int i = 0; i < 4; ++i)
            inputs[i] = previous + (x - previous) * (double) (i + 1) / 4.0;
}

// The coefficients at the rate of factor n: the bias and tone corners scaled, capped.
inline void scaleForFactor (const KorvalentDSP& d, int n, ShaperCoefficients& c) noexcept
{
    const size_t rate = n == 4 ? 2 : (n == 2 ? 1 : 0);
    c.lowTracker = d.colourLowTrackerCoeff[rate];
    c.dcTracker = d.colourDcTrackerCoeff[rate];
    if (n == 4)
    {
        c.bias = minOf (0.16, c.bias / 4.0);
        c.tone = minOf (0.62, c.tone / 4.0);
    }
    else if (n == 2)
    {
        c.bias = minOf (0.22, c.bias / 2.0);
        c.tone = minOf (0.82, c.tone / 2.0);
    }
}

// One shaper at factor n on x: the delta of every sub-sample through the anti-alias
// cascade, decimated by keeping the last. Returns the last filtered delta (n > 1) or the
// shaper's own result (n = 1).
// Wide: the build's widest lanes; with Octets the oversampled sub-samples run side by side.
template <typename Wide = Quad, typename Curve>
inline Stereo oversampledShaper (ColourShaperState& state, std::array<AntiAliasState, 2>& filterState,
                                 const AntiAliasCoefficients& filter, const Curve& curve, const ShaperCoefficients& c,
                                 bool addInput, Stereo x, int n) noexcept
{
    const Stereo previous = state.previousInputValid ? load<Stereo> (state.previousInput.data()) : x;
    Stereo inputs[4], results[4];
    interpolate (previous, x, n, inputs);
    if constexpr (std::is_same_v<Wide, Octet>)
    {
        if (n == 4)
            runShaperSideBySide<Octet> (state, curve, c, addInput, inputs, results);
        else if (n == 2)
            runShaperSideBySide<Quad> (state, curve, c, addInput, inputs, results);
        else
            runShaper (state, curve, c, addInput, inputs, results, n);
    }
    else
        runShaper (state, curve, c, addInput, inputs, results, n);

    if (n == 1)
        return results[0];

    AntiAliasSections<Stereo> sections = loadSections (filterState);
    Stereo y {};
    for (int i = 0; i < n; ++i)
        y = antiAliasLowPass (filter, sections, addInput ? results[i] - inputs[i] : results[i]);
    storeSections (filterState, sections);
    return y;
}

//==============================================================================
// Stage 17. Wide: the build's widest lanes (see oversampledShaper).
template <typename Wide = Quad>
inline void applyColour (KorvalentDSP& d, FrameSignals& frame) noexcept
{
    const Stereo focused = load<Stereo> (d.focusedPair.data());
    const auto& setUp = d.colourSetUp;
    const bool master = d.engineMasteringMode;
    auto& first = d.colourShaperState;
    auto& second = d.masteringShaperState;

    Stereo out = focused;

    if (setUp.drive > 1.0e-9)
    {
        const int n = colourOversamplingFactor (d.engineSampleRate, master);
        const double preview = setUp.previewIndex;

        ShaperCoefficients c { 0.0, setUp.biasCoeff, setUp.toneCoeff, setUp.toneMix, 0.0, 0.0, 0.0, 0.0 };
        if (master)
            setCorrection (c, d.colourCorrelationCoeff, setUp.drive, 0.01, 0.03, 0.6, 0.25);
        else
            setCorrection (c, d.colourCorrelationCoeff, setUp.drive, 0.008, 0.022, 0.5, 0.22);
        scaleForFactor (d, n, c);

        const DeskCurve curve (setUp.drive, setUp.brightness, preview, master);
        const Stereo y = oversampledShaper<Wide> (first, n == 4 ? d.colourAntiAlias4x : d.colourAntiAlias2x,
                                            n == 4 ? d.antiAlias4x : d.antiAlias2x, curve, c, true, focused, n);
        out = (n == 1 ? y : focused + y) * colourLevelCompensation (setUp.drive, master);

        if (master && setUp.masteringDrive > 1.0e-9 && setUp.masteringMix > 1.0e-9)
        {
            ShaperCoefficients c2 { 0.0, setUp.biasCoeff, setUp.toneCoeff, 0.66, 0.0, 0.0, 0.0, 0.0 };
            setCorrection (c2, d.masteringCorrelationCoeff, setUp.masteringDrive, 0.006, 0.024, 0.55, 0.22);
            scaleForFactor (d, n, c2);

            const MasteringCurve curve2 (setUp.masteringDrive, setUp.brightness, preview);
            const Stereo delta2 =
                oversampledShaper<Wide> (second, n == 4 ? d.masteringAntiAlias4x : d.masteringAntiAlias2x,
                                   n == 4 ? d.antiAlias4x : d.antiAlias2x, curve2, c2, false, out, n);
            const Stereo firstOut = out;
            out = firstOut + setUp.masteringMix * delta2;
            store (second.previousInput.data(), firstOut);
        }
        else
            store (second.previousInput.data(), out);
    }
    else
        store (second.previousInput.data(), out);

    store (first.previousInput.data(), focused);
    first.previousInputValid = second.previousInputValid = true;

    const Stereo delta = out - focused;
    store (d.colourDelta.data(), delta);

    // Band protection may scale the whole delta; colourDelta keeps it unscaled, which is
    // what the protection measures.
    frame.colouredPair = master && d.colourProtectionActive ? focused + d.colourProtectionGain * delta : out;
}
} // namespace korvalent
