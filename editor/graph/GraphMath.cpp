// The response graph's single-precision mathematics (see GraphMath.h).

#include "editor/graph/GraphMath.h"

#include <algorithm>
#include <cmath>

namespace GraphMath
{
namespace
{
// Single-precision π, used by every tangent, sine and cosine below.
constexpr float pi = 3.14159265358979f;

// Clamps to [low, high] by taking the minimum after the maximum, so if low exceeded high the
// result would be high.
float limit (float value, float low, float high) noexcept { return std::min (std::max (value, low), high); }

// Every frequency is evaluated between 20 Hz and 0.45 of the working rate.
float limitFrequency (float frequencyHz, float workingRate) noexcept
{
    // Example: at a working rate of 48000 the range is 20 Hz to 21600 Hz. Keeping f below half the
    // rate keeps pi f / fs below pi / 2, where the tangents below stay finite.
    return limit (frequencyHz, 20.0f, 0.45f * workingRate);
}

// Because the shelf rate is at least 1000 and the filter rate at least 8000, the upper frequency
// bound 0.45 × rate is at least 450 Hz, so the frequency range never inverts.
float shelfRate (float sampleRate) noexcept { return limit (sampleRate, 1000.0f, 384000.0f); }
float filterRate (float sampleRate) noexcept { return limit (sampleRate, 8000.0f, 384000.0f); }

// The two-pole state-variable filter with trapezoidal integrators, evaluated on the unit circle.
// With s = (1 - z^-1) / (1 + z^-1) = j tan(w / 2) and g = tan(pi fc / fs), its outputs are those
// of the analogue prototype at W = tan(pi f / fs) / g:
//   low-pass 1 / D, high-pass -W^2 / D, k times band-pass j k W / D, with D = 1 - W^2 + j k W.
// The same transfer functions written in powers of z^-1 lose their low end in single precision:
// numerator and denominator both shrink with (f / fs)^2, below float resolution for cutoffs of a
// few tens of Hz at high rates. D itself never comes near 0 for k >= 1/12.
struct StateVariableResponse
{
    float warped;   // W
    Complex inverseDenominator; // 1 / D
};

StateVariableResponse stateVariableResponse (float frequencyHz, float cutoffHz, float damping, float workingRate) noexcept
{
    const auto f = limitFrequency (frequencyHz, workingRate);
    const auto fc = limitFrequency (cutoffHz, workingRate);
    // With fc between 20 Hz and 0.45 fs, g is finite and positive, so the division by g on the
    // next line cannot divide by zero.
    const auto g = std::tan (pi * fc / workingRate);
    const auto w = std::tan (pi * f / workingRate) / g;

    // 1 / D is formed as the conjugate of D over |D|^2. Example: at f = fc, W = 1, so D = j k and
    // 1 / D = -j / k.
    const auto re = 1.0f - w * w;
    const auto im = damping * w;
    const auto squared = re * re + im * im;
    return { w, Complex (re / squared, -im / squared) };
}

// The trapezoidal one-pole low-pass of the audio shelves at a limited frequency and corner.
Complex onePoleLowPass (float frequencyHz, float cornerHz, float sampleRate) noexcept
{
    const auto fs = shelfRate (sampleRate);
    const auto f = limitFrequency (frequencyHz, fs);
    const auto fc = limitFrequency (cornerHz, fs);

    // t / (1 + t) is the trapezoidal one-pole gain for corner fc.
    const auto t = std::tan (pi * fc / fs);
    const auto g = t / (1.0f + t);
    const auto omega = 2.0f * pi * f / fs;
    const Complex zInverse (std::cos (omega), -std::sin (omega));

    // H = g (1 + z^-1) / (1 - (1 - 2g) z^-1). At DC, z^-1 = 1 gives 2g / 2g = 1. At Nyquist, z^-1
    // = -1 gives 0.
    return g * (1.0f + zInverse) / (1.0f - (1.0f - 2.0f * g) * zInverse);
}

// Each of the two sections carries half of the gain: 10^(G/40) - 1, G limited to +-18 dB.
float halfShelfGainTerm (float gainDb) noexcept { return std::pow (10.0f, limit (gainDb, -18.0f, 18.0f) / 40.0f) - 1.0f; }

// The two equal sections in cascade multiply, so the section is squared. Example: G = +12 dB gives
// a term of about 0.995, a DC section of about 1.995, a product of about 3.98, and so about +12
// dB.
float shelfPairDb (Complex section) noexcept { return displayDb (std::abs (section * section)); }

// Amount 0 gives a flat 1 and amount 1 gives the response itself. Amounts in between interpolate
// the complex response, not its decibels.
Complex blendToward (Complex response, float amount) noexcept { return 1.0f + amount * (response - 1.0f); }
} // namespace

float displayDb (float magnitude) noexcept
{
    // Magnitudes are capped at 1000 before the logarithm, so the result lies between -120 and +60.
    if (magnitude < 0.000001f)
        return -120.0f;

    return 20.0f * std::log10 (std::min (magnitude, 1000.0f));
}

float frequencyPosition (float frequencyHz) noexcept
{
    const auto f = limit (frequencyHz, 20.0f, 20000.0f);
    // 1.30103 is log10 (20), and the three decades to 20 kHz span the unit range. Example: 1000 Hz
    // gives (3 - 1.30103) / 3 ≈ 0.566.
    return limit ((std::log10 (f) - 1.30103f) / 3.0f, 0.0f, 1.0f);
}

float sweepPosition (int index) noexcept { return (float) index / (float) (sweepPoints - 1); }

// Index 0 gives 20 Hz and index 219 gives 20 × 1000 = 20000 Hz, with the points equally spaced in
// log frequency.
float sweepFrequency (int index) noexcept { return 20.0f * std::pow (1000.0f, sweepPosition (index)); }

float analogLowShelfResponseDb (float gainDb, float frequencyHz, float cornerHz, float sampleRate) noexcept
{
    const auto lowPass = onePoleLowPass (frequencyHz, cornerHz, sampleRate);
    return shelfPairDb (1.0f + halfShelfGainTerm (gainDb) * lowPass);
}

float analogHighShelfResponseDb (float gainDb, float frequencyHz, float cornerHz, float sampleRate) noexcept
{
    const auto lowPass = onePoleLowPass (frequencyHz, cornerHz, sampleRate);
    // 1 - lowPass is the one-pole high-pass, so the boost or cut acts above the corner instead of
    // below it.
    return shelfPairDb (1.0f + halfShelfGainTerm (gainDb) * (1.0f - lowPass));
}

float exactFilterBlendDb (float frequencyHz, float cutoffHz, float amount, bool isHighPass, float sampleRate) noexcept
{
    // k = √2 is the Butterworth damping the header names.
    const auto response = stateVariableResponse (frequencyHz, cutoffHz, 1.4142135f, filterRate (sampleRate));
    const auto filter = isHighPass ? -(response.warped * response.warped) * response.inverseDenominator
                                   : response.inverseDenominator;

    // Amount is clamped to 0..1, and amount 0 leaves a flat 0 dB whatever the cutoff.
    return displayDb (std::abs (blendToward (filter, limit (amount, 0.0f, 1.0f))));
}

Complex peakResponseAt (float centreHz, float gainDb, float q, float sampleRate, float frequencyHz) noexcept
{
    // Q is clamped to 0.18..12, so k stays within 1/12 .. about 5.56. That range keeps D away from
    // zero, as stateVariableResponse requires.
    const auto k = 1.0f / limit (q, 0.18f, 12.0f);
    const auto response = stateVariableResponse (frequencyHz, centreHz, k, filterRate (sampleRate));

    // k times the band-pass: exactly 1 at the centre, where W = 1.
    const auto scaledBandPass = Complex (0.0f, k * response.warped) * response.inverseDenominator;
    // The gain is not limited here, unlike the shelves and blendMagnitudeDb.
    const auto peakGain = std::pow (10.0f, gainDb / 20.0f);

    // At the centre, W = 1 and 1 / D = -j / k, so the scaled band-pass is 1 and the response
    // equals peakGain exactly.
    return 1.0f + (peakGain - 1.0f) * scaledBandPass;
}

float blendMagnitudeDb (float gainDb, float blend) noexcept
{
    const auto gain = std::pow (10.0f, limit (gainDb, -48.0f, 48.0f) / 20.0f);
    // Example: +6 dB at blend 0.5 gives 1 + 0.5 × 0.995 ≈ 1.50, about +3.5 dB.
    return displayDb (std::abs (1.0f + limit (blend, 0.0f, 1.0f) * (gain - 1.0f)));
}

float bassCurveDb (const State& state, float frequencyHz, float bassGainDb) noexcept
{
    const auto shelf = analogLowShelfResponseDb (bassGainDb, frequencyHz, bassCornerHz, state.sampleRate);
    // Adding decibels multiplies the magnitudes: the blended shelf in series with the blended
    // high-pass.
    return blendMagnitudeDb (shelf, state.eqBlendValue)
         + exactFilterBlendDb (frequencyHz, state.hpfCutoffHz, state.hpfAmount, true, state.sampleRate);
}

float highCurveDb (const State& state, float frequencyHz, float highGainDb) noexcept
{
    const auto shelf = analogHighShelfResponseDb (highGainDb, frequencyHz, highCornerHz, state.sampleRate);
    return blendMagnitudeDb (shelf, state.eqBlendValue)
         + exactFilterBlendDb (frequencyHz, state.lpfCutoffHz, state.lpfAmount, false, state.sampleRate);
}

float actualBellContributionDb (const State& state, int band, float frequencyHz) noexcept
{
    // Any band other than 2 is evaluated as the mid bell.
    const auto lowMid = band == 2;
    const auto bell = peakResponseAt (lowMid ? state.lowMidCentreHz : state.midCentreHz,
                                      state.bandGainDb[lowMid ? 1 : 2],
                                      state.bandQ[lowMid ? 0 : 1],
                                      state.sampleRate,
                                      frequencyHz);

    const auto pair = lowMid ? 0 : 2;
    // The pair's two weights are mixed 0.62 / 0.38 and clamped to at most 1.25, so the weighting
    // may overshoot the bell itself.
    const auto midSideWeight = limit (0.62f * state.smartMsWeights[(size_t) pair] + 0.38f * state.smartMsWeights[(size_t) pair + 1],
                                      0.0f, 1.25f);

    // Three successive blends toward flat: by the mid/side weight, then the band weight, then the
    // clamped EQ blend.
    const auto weighted = blendToward (bell, midSideWeight);
    const auto banded = blendToward (weighted, state.bandWeights[lowMid ? 2 : 3]);
    return displayDb (std::abs (blendToward (banded, limit (state.eqBlendValue, 0.0f, 1.0f))));
}

float nominalBellDb (float gainDb, float centreHz, float q, float sampleRate, float blend, float frequencyHz) noexcept
{
    const auto bell = peakResponseAt (centreHz, gainDb, q, sampleRate, frequencyHz);
    return displayDb (std::abs (blendToward (bell, limit (blend, 0.0f, 1.0f))));
}

float nominalSmartQ (float gainDb, const SmartQConstants& c, float score) noexcept
{
    // l reaches 1 at 8 dB of gain either way and stays there.
    const auto l = limit (std::abs (gainDb) / 8.0f, 0.0f, 1.0f);
    const auto m = limit (score, 0.0f, 1.0f);

    if (gainDb < 0.0f)
    {
        // Example, low mid at -8 dB with score 0: r = 1, so Q = 0.48 × 3.45 = 1.656. The clamp to
        // 0.22..5.5 applies after that.
        const auto r = limit (0.68f * std::sqrt (l) + 0.32f * l, 0.0f, 1.0f);
        return limit (c.base * (1.0f + c.cut * r) * (1.0f + c.cutScore * m * r), 0.22f, 5.5f);
    }

    if (gainDb > 0.0f)
        return limit (c.base * (1.0f + c.boost * l * l * (3.0f - 2.0f * l)) * (1.0f - c.boostScore * m * l), 0.22f, 5.5f);

    // At exactly 0 dB the base is returned without the clamp.
    return c.base;
}

float nominalQScore (const State& state, int band) noexcept
{
    // Band 2 reads analysisIndices[0], and every other band reads [1].
    return state.masteringModeActive ? 0.0f : state.analysisIndices[band == 2 ? 0 : 1];
}

GapActivities gapActivities (const State& state, const SliderGains& sliders) noexcept
{
    GapActivities activities;

    // In Master mode every activity stays 0, so no gap regions or nominal curves are drawn.
    if (state.masteringModeActive)
        return activities;

    using Curve = float (*) (const State&, float, float) noexcept;

    const auto shelfActivity = [&state] (Curve curve, float effective, float nominal, const float (&probesHz)[5])
    {
        // A 2.4 dB difference maps to activity 1. The gain difference itself is the starting
        // value, and each probe can only raise it.
        auto a = std::abs (effective - nominal) / 2.4f;

        for (const auto f : probesHz)
            a = std::max (a, std::abs (curve (state, f, effective) - curve (state, f, nominal)) / 2.4f);

        return limit (a, 0.0f, 1.0f);
    };

    const auto bellActivity = [&state] (int pair, float slider)
    {
        const auto m = state.smartMsDisplayDb[(size_t) pair];
        const auto s = state.smartMsDisplayDb[(size_t) pair + 1];
        const auto nominal = blendMagnitudeDb (slider, state.eqBlendValue);
        // The mid/side spread term (3.5 dB per unit) is not capped, but the departure from the
        // blended slider gain is capped at 1, so bell activities can exceed 1.
        return std::max (std::abs (m - s) / 3.5f, std::min (1.0f, std::abs (0.62f * m + 0.38f * s - nominal) / 2.4f));
    };

    static constexpr float bassProbesHz[] { 32.0f, 55.0f, 90.0f, 140.0f, 220.0f };
    static constexpr float highProbesHz[] { 4200.0f, 6500.0f, 9000.0f, 12500.0f, 16000.0f };

    // bandGainDb[0] and [3] are the bass and high gains the engine applied, compared with the
    // slider gains.
    activities.bass = shelfActivity (&bassCurveDb, state.bandGainDb[0], sliders.bass, bassProbesHz);
    activities.high = shelfActivity (&highCurveDb, state.bandGainDb[3], sliders.high, highProbesHz);
    // Pairs 0 and 2 index the low-mid and mid entries of smartMsDisplayDb, each a mid value
    // followed by a side value.
    activities.lowMid = bellActivity (0, sliders.lowMid);
    activities.mid = bellActivity (2, sliders.mid);
    return activities;
}

float auditionPulseAlpha (float phase) noexcept
{
    // The sine swings the value between 0.46 and 0.94 once per unit of phase.
    return (0.5f * std::sin (2.0f * pi * phase) + 0.5f) * 0.48f + 0.46f;
}
} // namespace GraphMath
