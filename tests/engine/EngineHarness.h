#pragma once

// Small helpers for driving the engine directly in tests.

#include "engine/KorvalentDSP.h"

#include <memory>

namespace korvalent::testing
{
struct Controls
{
    double bass = 0.0, lowMid = 0.0, mid = 0.0, high = 0.0;
    double eqBlend = 1.0;
    bool hpf = false, lpf = false, lowMidSmart = false, midSmart = false, lowFocus = false, autoMatch = false;
    bool mastering = false;
};

// Writes the controls the way the processor's parameter hand-over does on a
// first update, and starts the gains at their targets.
inline void applyControls (korvalent::KorvalentDSP& dsp, const Controls& c)
{
    dsp.targetGainDb = { c.bass, c.lowMid, c.mid, c.high };
    dsp.smoothedGainDb = dsp.targetGainDb;
    dsp.targetColour = 0.0;
    dsp.targetEqBlend = c.eqBlend;
    dsp.smoothedEqBlend = c.eqBlend;
    dsp.hpfSwitch = c.hpf ? 1.0 : 0.0;
    dsp.smoothedHpfAmount = dsp.appliedHpfAmount = dsp.hpfSwitch;
    dsp.lpfSwitch = c.lpf ? 1.0 : 0.0;
    dsp.smoothedLpfAmount = dsp.lpfBlendAmount = dsp.lpfSwitch;
    dsp.lowMidSmartSwitch = c.lowMidSmart ? 1.0 : 0.0;
    dsp.midSmartSwitch = c.midSmart ? 1.0 : 0.0;
    dsp.lowFocusSwitch = c.lowFocus ? 1.0 : 0.0;
    dsp.autoMatchOn = c.autoMatch;
    dsp.hpfFirstUpdate = dsp.lpfFirstUpdate = dsp.eqBlendFirstUpdate = false;
}

inline std::unique_ptr<korvalent::KorvalentDSP> makeEngine (double sampleRate, const Controls& c)
{
    auto dsp = std::make_unique<korvalent::KorvalentDSP>();
    dsp->engineMasteringMode = c.mastering;
    dsp->prepare (sampleRate);
    applyControls (*dsp, c);
    return dsp;
}

} // namespace korvalent::testing
