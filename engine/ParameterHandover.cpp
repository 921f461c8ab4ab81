// Once-per-block hand-over of the parameters to the engine, and the reader
// side of the smart-centre mailbox. Audio thread (and prepareToPlay) only.

#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Nearest 0.5 dB step inside -8..8, halves away from zero, in single precision
// so the engine lands on exactly the value the host displays.
double bandTargetDb (float gainDb) noexcept
{
    const auto clamped = std::clamp (gainDb, -8.0f, 8.0f);
    return static_cast<double> (std::round (2.0f * clamped) / 2.0f);
}

double clampUnit (float value) noexcept { return static_cast<double> (std::clamp (value, 0.0f, 1.0f)); }

// A host may deliver a non-finite value (a VST3 host can send NaN through process());
// such a value counts as the parameter's default, the same rule a missing parameter and a
// restored NaN follow, so nothing non-finite ever reaches a target or a smoothed control.
KorvalentAudioProcessor::DSPParameterSnapshot withFiniteValues (KorvalentAudioProcessor::DSPParameterSnapshot s) noexcept
{
    const KorvalentAudioProcessor::DSPParameterSnapshot defaults;

    for (auto [value, fallback] : { std::pair { &s.bass, defaults.bass },
                                    std::pair { &s.lowMid, defaults.lowMid },
                                    std::pair { &s.mid, defaults.mid },
                                    std::pair { &s.high, defaults.high },
                                    std::pair { &s.colour, defaults.colour },
                                    std::pair { &s.lowMidSmart, defaults.lowMidSmart },
                                    std::pair { &s.midSmart, defaults.midSmart },
                                    std::pair { &s.hpf, defaults.hpf },
                                    std::pair { &s.lpf, defaults.lpf },
                                    std::pair { &s.masteringMode, defaults.masteringMode },
                                    std::pair { &s.lowFocus, defaults.lowFocus },
                                    std::pair { &s.autoMatch, defaults.autoMatch },
                                    std::pair { &s.eqBlend, defaults.eqBlend } })
        if (! std::isfinite (*value))
            *value = fallback;

    return s;
}
} // namespace

bool KorvalentAudioProcessor::captureDSPParameterSnapshot (DSPParameterSnapshot& out) const
{
    // Reader side of the restore bracket: an odd sequence means a restore is
    // writing; a changed one means it wrote while we copied.
    const int sequence = parameterWriteSequence.load();

    if ((sequence & 1) != 0)
        return false;

    DSPParameterSnapshot copy;
    copy.bass = rawValueOr (bassParameter, 0.0f);
    copy.lowMid = rawValueOr (lowMidParameter, 0.0f);
    copy.mid = rawValueOr (midParameter, 0.0f);
    copy.high = rawValueOr (highParameter, 0.0f);
    copy.colour = rawValueOr (colourParameter, 0.0f);
    copy.lowMidSmart = rawValueOr (lowMidSmartParameter, 0.0f);
    copy.midSmart = rawValueOr (midSmartParameter, 0.0f);
    copy.hpf = rawValueOr (hpfParameter, 0.0f);
    copy.lpf = rawValueOr (lpfParameter, 0.0f);
    copy.masteringMode = rawValueOr (masteringModeParameter, 0.0f);
    copy.lowFocus = rawValueOr (lowFocusParameter, 0.0f);
    copy.autoMatch = rawValueOr (autoMatchParameter, 0.0f);
    copy.eqBlend = rawValueOr (eqBlendParameter, 1.0f);

    std::atomic_thread_fence (std::memory_order_acquire);

    if (parameterWriteSequence.load() != sequence)
        return false;

    out = copy;
    return true;
}

void KorvalentAudioProcessor::updateDSPParameters (const DSPParameterSnapshot& hostSnapshot, bool normalUpdate)
{
    const auto snapshot = withFiniteValues (hostSnapshot);

    dsp.targetGainDb[0] = bandTargetDb (snapshot.bass);
    dsp.targetGainDb[1] = bandTargetDb (snapshot.lowMid);
    dsp.targetGainDb[2] = bandTargetDb (snapshot.mid);
    dsp.targetGainDb[3] = bandTargetDb (snapshot.high);

    dsp.lowFocusSwitch = snapshot.lowFocus >= 0.5f ? 1.0 : 0.0;
    dsp.autoMatchOn = snapshot.autoMatch >= 0.5f;

    dsp.targetColour = clampUnit (snapshot.colour);
    dsp.targetEqBlend = clampUnit (snapshot.eqBlend);

    if (dsp.eqBlendFirstUpdate)
    {
        dsp.smoothedEqBlend = dsp.targetEqBlend;
        dsp.eqBlendFirstUpdate = false;
    }

    // Band protection takes the unrounded gains and the colour here, in both modes.

    const double lowMidSmart = clampUnit (snapshot.lowMidSmart);
    const double midSmart = clampUnit (snapshot.midSmart);

    if (normalUpdate)
    {
        // A band switched into smart mode glides to its first choice.
        if (lowMidSmart >= 0.5 && dsp.lowMidSmartSwitch < 0.5)
            dsp.lowMidGlideWeight = 1.0;

        if (midSmart >= 0.5 && dsp.midSmartSwitch < 0.5)
            dsp.midGlideWeight = 1.0;
    }
    else
    {
        // A restored state places its centres through the mailbox, without a glide.
        dsp.lowMidGlideWeight = 0.0;
        dsp.midGlideWeight = 0.0;
        dsp.resetSmartSelection (true);
        dsp.resetSmartSelection (false);
    }

    dsp.lowMidSmartSwitch = lowMidSmart;
    dsp.midSmartSwitch = midSmart;

    dsp.hpfSwitch = clampUnit (snapshot.hpf);

    if (dsp.hpfFirstUpdate)
    {
        dsp.smoothedHpfAmount = dsp.hpfSwitch;
        dsp.appliedHpfAmount = dsp.hpfSwitch;
        dsp.hpfFirstUpdate = false;
    }

    dsp.lpfSwitch = clampUnit (snapshot.lpf);

    if (dsp.lpfFirstUpdate)
    {
        dsp.smoothedLpfAmount = dsp.lpfSwitch;
        dsp.lpfBlendAmount = dsp.lpfSwitch;
        dsp.lpfFirstUpdate = false;
    }

    const bool requestMaster = snapshot.masteringMode >= 0.5f;
    const bool activeMaster = masteringModeActive.load (std::memory_order_relaxed);

    if (! masteringModeInitialised)
    {
        // The mode a session was saved with applies at once: nothing is playing yet.
        masteringModeInitialised = true;
        modeTransitionActive = false;
        modeTransitionFadingIn = true;
        modeTransitionPosition = 0;
        modeTransitionHoldRemaining = 0;
        pendingMasteringMode = requestMaster;
        putMasteringModeInForce (requestMaster);
    }
    else if (! modeTransitionActive)
    {
        if (requestMaster != activeMaster)
        {
            modeTransitionActive = true;
            modeTransitionFadingIn = false;
            pendingMasteringMode = requestMaster;
            modeTransitionPosition = 0;
        }
    }
    else if (requestMaster == activeMaster)
    {
        // Back to the mode in force: a fade-out turns round at the gain it reached.
        if (! modeTransitionFadingIn)
        {
            const int length = std::max (1, modeTransitionLength);
            modeTransitionPosition = std::clamp (length - modeTransitionPosition, 0, length);
        }

        modeTransitionFadingIn = true;
        pendingMasteringMode = activeMaster;
    }
    else
    {
        pendingMasteringMode = requestMaster;
    }
}

void KorvalentAudioProcessor::applyPendingSmartCentreRecall()
{
    if ((parameterWriteSequence.load() & 1) != 0)
        return;

    const int sequence = pendingCentreSequence.load (std::memory_order_acquire);

    if ((sequence & 1) != 0 || sequence == appliedCentreSequence)
        return;

    const float lowMidHz = pendingLowMidCentreHz.load();
    const float midHz = pendingMidCentreHz.load();
    const int flags = pendingCentreFlags.load();

    // A writer that began after our first read has moved the sequence on:
    // leave the posting for a later block.
    std::atomic_thread_fence (std::memory_order_acquire);

    if (pendingCentreSequence.load() != sequence)
        return;

    if ((flags & 1) != 0 && isSwitchOn (lowMidSmartParameter))
    {
        const double centre = static_cast<double> (clampLowMidCentreHz (lowMidHz));
        dsp.smoothedLowMidCentreHz = centre;
        dsp.targetLowMidCentreHz = centre;
        dsp.lowMidGlideWeight = 0.0;
    }

    if ((flags & 2) != 0 && isSwitchOn (midSmartParameter))
    {
        const double centre = static_cast<double> (clampMidCentreHz (midHz));
        dsp.smoothedMidCentreHz = centre;
        dsp.targetMidCentreHz = centre;
        dsp.midGlideWeight = 0.0;
    }

    appliedCentreSequence = sequence;
    refreshCurrentSmartCentres();
}

void KorvalentAudioProcessor::handOverParameters()
{
    DSPParameterSnapshot snapshot;

    if (captureDSPParameterSnapshot (snapshot))
    {
        const bool restored = stateRestoredFlag.exchange (false);
        updateDSPParameters (snapshot, ! restored);
    }

    applyPendingSmartCentreRecall();
}

void KorvalentAudioProcessor::refreshCurrentSmartCentres()
{
    // These values end up in memory slots and saved sessions: an engine poisoned
    // by non-finite input must not write a NaN there, so such a value is skipped.
    const auto lowMid = static_cast<float> (dsp.smoothedLowMidCentreHz);
    const auto mid = static_cast<float> (dsp.smoothedMidCentreHz);

    if (std::isfinite (lowMid))
        currentLowMidCentreHz.store (clampLowMidCentreHz (lowMid), std::memory_order_relaxed);

    if (std::isfinite (mid))
        currentMidCentreHz.store (clampMidCentreHz (mid), std::memory_order_relaxed);
}
