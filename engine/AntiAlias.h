#pragma once

// Designs of the colour stage's anti-alias low-passes: an 8th-order Butterworth made of
// four second-order low-pass sections, run at the oversampled rate. Computed in
// preparation only; the audio path runs them (ColourStage.h).

#include "engine/KorvalentDSP.h"
#include "engine/KorvalentDSPMath.h"

#include <cmath>

namespace korvalent
{
// Corner for the oversampled rate R at engine rate fs: just under the engine's Nyquist
// frequency, so the delta's images and aliases above it are removed before decimation;
// never below 8 kHz at low engine rates.
inline double antiAliasCornerHz (double oversampledRate, double engineRate) noexcept
{
    const double fc = 0.485 * engineRate < 8000.0 ? 8000.0 : std::min (0.45 * oversampledRate, 0.485 * engineRate);
    return dspmath::clampValue (fc, 20.0, 0.45 * oversampledRate);
}

// The four sections, coefficient-major. The sections' Q are 1 / cos ((2 s + 1) pi / 16),
// twice the Butterworth pole pairs' Q, with the alpha = sin (w) / q convention.
inline AntiAliasCoefficients designAntiAliasLowPass (double oversampledRate, double engineRate) noexcept
{
    static constexpr double sectionQ[4] = { 1.0195911582083184, 1.2026897738700906, 1.7999524462728311,
                                            5.125830895483013 };

    const double w = 2.0 * dspmath::pi * antiAliasCornerHz (oversampledRate, engineRate) / oversampledRate;
    const double sinW = std::sin (w);
    const double cosW = std::cos (w);

    AntiAliasCoefficients design;
    auto& c = design.coefficients;

    for (size_t s = 0; s < 4; ++s)
    {
        const double alpha = sinW / sectionQ[s];
        const double n = 1.0 / dspmath::clampValue (1.0 + alpha, 1.0e-9, 1.0e9);
        c[s] = (1.0 - cosW) * n / 2.0; // b0
        c[4 + s] = (1.0 - cosW) * n; // b1
        c[8 + s] = c[s]; // b2
        c[12 + s] = -2.0 * cosW * n; // a1
        c[16 + s] = (1.0 - alpha) * n; // a2
    }

    // No coefficient is -0.0 (the audio path copies them into lanes where an addition to
    // zero would have turned -0.0 into 0.0).
    for (auto& value : c)
        value += 0.0;

    return design;
}

// The 2x and 4x sets for an engine rate.
inline AntiAliasCoefficients designAntiAlias2x (double engineRate) noexcept
{
    return designAntiAliasLowPass (dspmath::clampValue (2.0 * engineRate, 2000.0, 768000.0), engineRate);
}

inline AntiAliasCoefficients designAntiAlias4x (double engineRate) noexcept
{
    return designAntiAliasLowPass (dspmath::clampValue (4.0 * engineRate, 4000.0, 1536000.0), engineRate);
}
} // namespace korvalent
