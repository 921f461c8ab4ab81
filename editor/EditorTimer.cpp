// The editor's 33 ms poll of the processor and its repaint policy: nothing is repainted when
// nothing visible changed, the graph area alone when only the analyser or the audition pulse
// moved, the whole editor otherwise. Message thread; never waits for the audio thread.

#include "editor/PluginEditor.h"

#include "editor/CanvasLayout.h"
#include "editor/DisplayReaders.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr int recordFloatCount = 59;
static_assert (offsetof (korvalent::KorvalentVisualEqState, masteringModeActive) == recordFloatCount * sizeof (float),
               "the display record is 59 floats followed by the mode flag");

constexpr float analyserPresenceThreshold = 0.0005f;
constexpr float msReadoutGlide = 0.0140842795f; // 1 - e^(-1/70.5): a time constant of 70.5 ticks
constexpr float msReadoutSnapDb = 0.005f;
constexpr float meterChangeThreshold = 0.001f;
constexpr float toggleAnimationRate = 0.24f;
constexpr float animationMovingThreshold = 0.0035f;
constexpr float analyserChangeThreshold = 0.0008f;
constexpr float recordChangeThreshold = 0.00008f;
constexpr float auditionPulseStep = 1.0f / 48.0f;

// The largest difference over the 59 floats of two records; a difference that is not a
// number is passed over, and the mode flag is not compared.
float maxAbsDifference (const korvalent::KorvalentVisualEqState& a, const korvalent::KorvalentVisualEqState& b)
{
    float floatsA[recordFloatCount], floatsB[recordFloatCount];
    std::memcpy (floatsA, &a, sizeof (floatsA));
    std::memcpy (floatsB, &b, sizeof (floatsB));

    float largest = 0.0f;
    for (int i = 0; i < recordFloatCount; ++i)
    {
        const float difference = std::abs (floatsA[i] - floatsB[i]);
        if (difference > largest)
            largest = difference;
    }
    return largest;
}

bool truthMovedBeyondThreshold (const DisplayReaders::TruthArrays& shown, const DisplayReaders::TruthArrays& drawn)
{
    for (size_t array = 0; array < shown.size(); ++array)
        for (size_t band = 0; band < shown[array].size(); ++band)
            if (std::abs (shown[array][band] - drawn[array][band]) > analyserChangeThreshold)
                return true;
    return false;
}
} // namespace

void KorvalentAudioProcessorEditor::timerCallback()
{
    const juce::ScopedNoDenormals noDenormals;

    // 1. Bypass.
    const bool bypassed = DisplayReaders::readBypassed (processorRef);
    const bool bypassChanged = bypassed != lastBypassed;
    lastBypassed = bypassed;

    // 2. Analyser arrays; blank while off or while a band is auditioned.
    if (processorRef.perceptualTruthEnabled.load (std::memory_order_relaxed) && auditionedBand < 0)
    {
        DisplayReaders::readPerceptualTruth (processorRef, truthArrays);
        hasTruthData = false;
        for (const auto& values : truthArrays)
            for (const float value : values)
                hasTruthData = hasTruthData || value > analyserPresenceThreshold;
    }
    else
    {
        for (auto& values : truthArrays)
            values.fill (0.0f);
        hasTruthData = false;
    }

    // 3. Display record (kept as it was when the writer raced every claim).
    DisplayReaders::readNewestVisualState (processorRef, latestVisualState);

    // 4. Smoothed record: only the smart rows' mid/side readouts glide.
    if (smoothedVisualStateValid)
    {
        const auto previous = smoothedVisualState.smartMsDisplayDb;
        smoothedVisualState = latestVisualState;
        for (size_t i = 0; i < previous.size(); ++i)
        {
            const float target = latestVisualState.smartMsDisplayDb[i];
            float glided = previous[i] + (target - previous[i]) * msReadoutGlide;
            if (std::abs (target - glided) < msReadoutSnapDb)
                glided = target;
            smoothedVisualState.smartMsDisplayDb[i] = glided;
        }
    }
    else
    {
        smoothedVisualState = latestVisualState;
        smoothedVisualStateValid = true;
    }

    // 5. Protection meters.
    DisplayReaders::readProtectionMeters (processorRef, rawMeterLevels);
    bool metersChanged = false;
    for (size_t i = 0; i < meterLevels.size(); ++i)
    {
        const float level = juce::jlimit (0.0f, 1.0f, rawMeterLevels[i]);
        metersChanged = metersChanged || std::abs (level - meterLevels[i]) > meterChangeThreshold;
        meterLevels[i] = level;
    }

    // 6. Countdowns.
    bool countdownRunning = false;
    if (statusTicks > 0)
    {
        countdownRunning = true;
        if (--statusTicks == 0)
            statusMessage.clear();
    }
    if (resetArmTicks > 0)
    {
        countdownRunning = true;
        if (--resetArmTicks == 0)
        {
            resetArmed = false;
            processorRef.memoryAutoSaveHold = copyMode; // the hold stays only while COPY is armed
        }
    }

    // 7. Controls.
    const std::array<float, 6> sliderValues { (float) highSlider.getValue(),   (float) midSlider.getValue(),
                                              (float) lowMidSlider.getValue(), (float) bassSlider.getValue(),
                                              (float) colourSlider.getValue(), (float) eqBlendSlider.getValue() };
    const std::array<bool, 6> toggleStates { hpfButton.getToggleState(),         midSmartButton.getToggleState(),
                                             lowMidSmartButton.getToggleState(), lpfButton.getToggleState(),
                                             lowFocusButton.getToggleState(),    autoMatchButton.getToggleState() };

    // 8. Toggle animations ease toward their toggles.
    const juce::ToggleButton* animated[] { &lpfButton,           &midSmartButton, &lowMidSmartButton, &hpfButton,
                                           &masteringModeButton, &lowFocusButton, &autoMatchButton };
    bool animating = false;
    for (size_t i = 0; i < toggleAnimations.size(); ++i)
    {
        const float target = animated[i]->getToggleState() ? 1.0f : 0.0f;
        const float step = (target - toggleAnimations[i]) * toggleAnimationRate;
        toggleAnimations[i] += step;
        animating = animating || std::abs (step) > animationMovingThreshold;
    }

    // 9. What changed since the last paint. MASTER shows its change through its animation.
    const bool truthChanged = truthMovedBeyondThreshold (truthArrays, lastDrawnTruthArrays);
    const bool stateChanged = maxAbsDifference (latestVisualState, lastDrawnVisualState) > recordChangeThreshold
                              || maxAbsDifference (smoothedVisualState, lastDrawnSmoothedVisualState)
                                     > recordChangeThreshold;
    bool controlsChanged = false;
    for (size_t i = 0; i < sliderValues.size(); ++i)
        controlsChanged = controlsChanged || ! (sliderValues[i] == lastSliderValues[i]); // NaN counts as changed
    controlsChanged = controlsChanged || toggleStates != lastToggleStates;

    // 10. Memory-slot state; the caches follow every poll.
    const int previousSlot = lastActiveSlot;
    const bool previousModified = lastSlotModified, previousAutoSavePending = lastAutoSavePending;
    refreshSlotCache();
    const bool slotChanged = lastActiveSlot != previousSlot || lastSlotModified != previousModified
                             || lastAutoSavePending != previousAutoSavePending;

    // 11. Audition pulse; one last repaint without it once the audition ends.
    bool pulsing = false;
    if (auditionedBand >= 0)
    {
        auditionPhase += auditionPulseStep;
        if (auditionPhase >= 1.0f)
            auditionPhase -= 1.0f;
        pulsing = true;
    }
    else if (auditionPhase != 0.0f)
    {
        auditionPhase = 0.0f;
        pulsing = true;
    }

    // 12. Repaint what changed.
    const bool graphReasons = truthChanged || pulsing;
    const bool otherReasons = bypassChanged || countdownRunning || slotChanged || stateChanged || controlsChanged
                              || metersChanged || animating;
    if (! graphReasons && ! otherReasons)
        return;

    lastDrawnTruthArrays = truthArrays;
    lastDrawnVisualState = latestVisualState;
    lastDrawnSmoothedVisualState = smoothedVisualState;
    lastSliderValues = sliderValues;
    lastToggleStates = toggleStates;

    if (! otherReasons && ! infoPopupOpen)
        CanvasLayout::repaintDesignArea (*this, CanvasLayout::graphRepaintArea);
    else
        repaint();
}
