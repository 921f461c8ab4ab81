// Once-per-block hand-over of the parameters to the engine, and the reader
// side of the smart-centre mailbox. Audio thread (and prepareToPlay) only.

#include "processor/PluginProcessor.h"
#include "processor/RawParameterValues.h"

#include <algorithm>
#include <cmath>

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
} // namespace

bool KorvalentAudioProcessor::captureDSPParameterSnapshot (DSPParameterSnapshot& out) const
{
    // Reader side of the restore bracket: an odd sequence means a restore is
    // writing; a changed one means it wrote while we copied.
    const int sequence = parameterWriteSequence.load();

    if ((sequence & 1) != 0)
        return false;

    DSPParameterSnapshot copy;
    copy.bass = finiteRawValueOr (bassParameter, 0.0f);
    copy.lowMid = finiteRawValueOr (lowMidParameter, 0.0f);
    copy.mid = finiteRawValueOr (midParameter, 0.0f);
    copy.high = finiteRawValueOr (highParameter, 0.0f);
    copy.colour = finiteRawValueOr (colourParameter, 0.0f);
    copy.lowMidSmart = finiteRawValueOr (lowMidSmartParameter, 0.0f);
    copy.midSmart = finiteRawValueOr (midSmartParameter, 0.0f);
    copy.hpf = finiteRawValueOr (hpfParameter, 0.0f);
    copy.lpf = finiteRawValueOr (lpfParameter, 0.0f);
    copy.masteringMode = finiteRawValueOr (masteringModeParameter, 0.0f);
    copy.lowFocus = finiteRawValueOr (lowFocusParameter, 0.0f);
    copy.autoMatch = finiteRawValueOr (autoMatchParameter, 0.0f);
    copy.eqBlend = finiteRawValueOr (eqBlendParameter, 1.0f);

    std::atomic_thread_fence (std::memory_order_acquire);

    if (parameterWriteSequence.load() != sequence)
        return false;

    out = copy;
    return true;
}

void KorvalentAudioProcessor::updateDSPParameters (const DSPParameterSnapshot& snapshot, bool normalUpdate)
{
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
    setMasteringProtectionInputs (snapshot);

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
