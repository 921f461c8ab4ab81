#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Inlining.h"
#include "engine/KorvalentDSP.h"
#include "engine/MasteringProtection.h"
#include "engine/VisualStatePublishing.h"
#include "processor/MemorySnapshot.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

// The plug-in instance as the host sees it, and the one container of all plug-in state.
// Data members are public: the editor and the audio-thread units reach into them by
// contract (see the comments on each group for who writes what).
class KorvalentAudioProcessor : public juce::AudioProcessor,
                                public juce::Timer,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    // The 13 raw values that shape the sound, copied once per block.
    struct DSPParameterSnapshot
    {
        float bass = 0.0f;
        float lowMid = 0.0f;
        float mid = 0.0f;
        float high = 0.0f;
        float colour = 0.0f;
        float lowMidSmart = 0.0f;
        float midSmart = 0.0f;
        float hpf = 0.0f;
        float lpf = 0.0f;
        float masteringMode = 0.0f;
        float lowFocus = 0.0f;
        float autoMatch = 0.0f;
        float eqBlend = 1.0f;
    };

    // 0 = fully processed, 1 = fully dry.
    struct LinearRamp
    {
        double current = 0.0;
        double target = 0.0;
        int countdown = 0;
        double step = 0.0;
        int length = 0;
    };

    KorvalentAudioProcessor();
    ~KorvalentAudioProcessor() override;

    //==========================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.2; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void reset() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==========================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The 12 parameters whose changes feed the memory auto-save.
    static const std::array<const char*, 12> listenedParameterIDs;

    // Memory slots.
    void storeCurrentToMemorySlot (int slotIndex);
    bool isActiveMemorySlotModified() const;
    MemorySnapshot captureCurrentMemorySnapshot() const;
    void synchroniseMemorySchedulerToCurrent();
    void processMemoryAutoSaveTimer();
    // The editor's slot recall: the live settings go into the active slot, slot `index`
    // (clamped to 0..3) becomes the live settings and the active slot. Message thread.
    bool recallMemorySlot (int index);

    // Saved state: the snapshot of the live settings as a copied tree holds
    // them, the editor-size rule (also used by the editor's resize handling) and the one
    // writer of the smart-centre mailbox (also used by a slot recall).
    MemorySnapshot memorySnapshotFromState (const juce::ValueTree& state) const;
    void storeEditorSize (int width, int height, bool notifyHost);
    // The stored editor size as one pair (width, height).
    std::pair<int, int> storedEditorSize() const;
    void postSmartCentreRecall (const MemorySnapshot& slot);

    // Static state identifiers, defined in this order in processor/StateIO.cpp.
    static const juce::Identifier editorWidthStateID, editorHeightStateID, memoryRootID, memorySlotID,
        memorySlotIndexID, memorySchemaVersionID, activeSlotID, memoryBassID, memoryLowMidID, memoryMidID, memoryHighID,
        memoryColourID, memoryEqBlendID, memoryLowMidSmartID, memoryMidSmartID, memoryLowMidSmartCentreID,
        memoryMidSmartCentreID, memoryHPFID, memoryLPFID, memoryLowFocusID, memoryAutoMatchID, apvtsParameterType,
        apvtsParameterID, apvtsParameterValue;

    // Audio thread.
    template <typename SampleType>
    void processBuffer (juce::AudioBuffer<SampleType>& buffer, bool bypassed);

    bool captureDSPParameterSnapshot (DSPParameterSnapshot& out) const;
    void updateDSPParameters (const DSPParameterSnapshot& snapshot, bool normalUpdate);
    void applyPendingSmartCentreRecall();
    double advanceMasteringModeTransition();

    // The once-per-block hand-over (snapshot, update, mailbox), shared with preparation.
    void handOverParameters();
    // Publishes the engine's smoothed centres to the message thread, clamped to their ranges.
    void refreshCurrentSmartCentres();
    // No band auditioned, weights settled on the normal output, audition state zeroed.
    void resetBandAudition();

    // Master-mode work behind the engine: protection's block sums, then the post delay;
    // clearMasteringLookahead empties both lines and brings protection to rest.
    void processMasteringLookahead (double delayedLeft, double delayedRight, double& wetLeft, double& wetRight,
                                    double& dryLeft, double& dryRight);
    void clearMasteringLookahead();

    // Band protection (engine/MasteringProtection.cpp, engine/TransientDetector.h): the
    // transient detector on the undelayed input (per sample), the end of an 8-sample block,
    // the parameters' inputs (each hand-over, both modes) and the preparation at the engine's rate.
    void advanceTransientDetector (double left, double right) noexcept;
    KORVALENT_NOINLINE void finishMasteringProtectionBlock() noexcept;
    void setMasteringProtectionInputs (const DSPParameterSnapshot& snapshot) noexcept;
    void prepareMasteringProtection() noexcept;
    void handProtectionGainsToEngine() noexcept;

    // Switches the engine, the Master-mode delay lines and the latency target to a mode at once.
    void putMasteringModeInForce (bool master);

    // Display record and protection meters (engine/VisualStatePublishing.cpp): publishing
    // fills a free slot of the triple buffer and refreshes the meters (audio thread, or
    // preparation); the reset sets all three slots to the reset record; the editor's copy
    // takes the newest whole record without waiting and returns false, leaving `record` as
    // it was, only if the writer published on every one of its claims.
    void publishVisualEqState() noexcept;
    void resetVisualEqStates() noexcept;
    bool copyNewestVisualEqState (korvalent::KorvalentVisualEqState& record) noexcept;

    // Perceptual analyser (engine/PerceptualAnalyser.cpp). The block loop feeds it through
    // engine/PerceptualAnalyser.h; processPerceptualTruthSample takes one output pair and
    // analyses it at once.
    void preparePerceptualTruth (double hostSampleRate) noexcept;
    void clearPerceptualTruthState() noexcept;
    void zeroPublishedPerceptualTruth() noexcept;
    void processPerceptualTruthSample (float left, float right) noexcept;
    void runPerceptualTruthOutputStep() noexcept;

    //==========================================================================
    juce::AudioProcessorValueTreeState apvts;
    korvalent::KorvalentDSP dsp;

    // Display triple buffer: the audio thread exchanges the published index, the editor
    // the reading index (-1 while it copies nothing).
    std::array<korvalent::KorvalentVisualEqState, 3> visualEqStates {};
    std::atomic<int> publishedVisualEqIndex { 0 };
    std::atomic<int> readingVisualEqIndex { -1 };

    // Display publishing.
    int publishCountdown = 0;
    int publishInterval = 1;

    // Cached raw values, looked up once so the audio thread never searches by name.
    // A null pointer reads as the parameter's default.
    std::atomic<float>* bassParameter = nullptr;
    std::atomic<float>* lowMidParameter = nullptr;
    std::atomic<float>* midParameter = nullptr;
    std::atomic<float>* highParameter = nullptr;
    std::atomic<float>* colourParameter = nullptr;
    std::atomic<float>* lowMidSmartParameter = nullptr;
    std::atomic<float>* midSmartParameter = nullptr;
    std::atomic<float>* hpfParameter = nullptr;
    std::atomic<float>* lpfParameter = nullptr;
    std::atomic<float>* masteringModeParameter = nullptr;
    std::atomic<float>* lowFocusParameter = nullptr;
    std::atomic<float>* autoMatchParameter = nullptr;
    std::atomic<float>* eqBlendParameter = nullptr;
    std::atomic<float>* bypassParameter = nullptr;

    // Mode in force and the latency the timer mirrors to the host.
    std::atomic<bool> masteringModeActive { false };
    std::atomic<int> targetLatencySamples { 0 };

    // Set by a state restore, consumed by the next block's parameter hand-over.
    std::atomic<bool> stateRestoredFlag { false };

    // Live/Master transition (audio thread only).
    bool masteringModeInitialised = false;
    bool modeTransitionActive = false;
    bool modeTransitionFadingIn = true;
    bool pendingMasteringMode = false;
    // Samples done in the current half. Entering Master mode the fade-in starts negative and
    // holds silence until the input of the silent point leaves the cleared delay lines.
    int modeTransitionPosition = 0;
    int modeTransitionLength = 512;

    std::atomic<bool> perceptualTruthEnabled { true };
    std::atomic<bool> lastBlockBypassed { false };
    bool perceptualTruthActive = true;

    LinearRamp bypassRamp;

    // Master-mode delay lines (audio thread only): the look-ahead in front of the
    // engine, then the post delay of wet left, wet right, dry left, dry right.
    static constexpr int lookaheadLength = 192;
    static constexpr int postDelayLength = 256;
    static constexpr int masteringLatencySamples = lookaheadLength + postDelayLength;
    std::array<std::array<double, lookaheadLength>, 2> lookaheadRing {};
    std::array<std::array<double, postDelayLength>, 4> postDelayRing {};
    int lookaheadIndex = 0;
    int postDelayIndex = 0;

    // Band protection's state (audio thread only).
    korvalent::MasteringProtection masteringProtection;

    // Band protection's reductions in dB (bass, low mid, mid, high) after the last
    // protection block and their peak since the last display publishing (audio thread),
    // and the meters the publishing derives from them for the editor.
    std::array<double, 4> protectionBlockReductionDb {};
    std::array<double, 4> protectionReductionPeakDb {};
    std::array<std::atomic<float>, 4> masteringProtectionMeters {};

    // Transient detector on the undelayed input (audio thread only): power envelopes, the
    // smoothed index 0..1 and the coefficients fast rise, fast fall, slow rise, slow fall,
    // index rise, index fall (1 until the first preparation).
    double transientFastEnvelope = 0.0;
    double transientSlowEnvelope = 0.0;
    double lookaheadTransientIndex = 0.0;
    std::array<double, 6> transientCoefficients { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };

    // Editor size, saved with the state. Written by the editor (message thread) and by a
    // restore (any host thread), read as a pair by the editor and the save: the pair changes
    // and is read under editorSizeMutex, so nobody sees the width of one size with the height
    // of another. The audio thread never touches it.
    std::atomic<int> editorWidth { 1125 };
    std::atomic<int> editorHeight { 700 };
    mutable std::mutex editorSizeMutex;

    // Memory slots and their auto-save; memorySlotMutex guards all of this group
    // except the change counter and the hold.
    mutable std::mutex memorySlotMutex;
    std::array<MemorySnapshot, 4> memorySlots {};
    std::atomic<int> activeMemorySlot { 0 };
    std::atomic<int> parameterChangeCounter { 0 };
    int memorySchedulerLastChange = 0;
    int memoryAutoSaveCountdown = 0;
    bool memoryAutoSaveScheduled = false;
    std::atomic<bool> memoryAutoSavePending { false };
    bool memoryAutoSaveHold = false;

    // Smart centres as the message thread sees them.
    std::atomic<float> currentLowMidCentreHz { 362.0f };
    std::atomic<float> currentMidCentreHz { 2050.0f };

    // Smart-centre mailbox: written only under pendingCentreMutex between two
    // increments of pendingCentreSequence (odd while writing).
    std::atomic<float> pendingLowMidCentreHz { 362.0f };
    std::atomic<float> pendingMidCentreHz { 2050.0f };
    std::atomic<int> pendingCentreFlags { 0 };
    std::atomic<int> pendingCentreSequence { 0 };
    std::mutex pendingCentreMutex;
    int appliedCentreSequence = 0;

    // Odd while a state restore writes parameters, slots and the mailbox.
    std::atomic<int> parameterWriteSequence { 0 };
    std::mutex stateMutex;

    // Band audition: -1 none, 0 bass, 1 low mid, 2 mid, 3 high.
    std::atomic<int> activeBandAudition { -1 };
    double auditionNormalWeight = 1.0;
    std::array<double, 4> auditionBandWeights {};
    double auditionFadeCoefficient = 0.0015;

    // Perceptual analyser (audio thread; preparation and reset never run beside a block).
    // The editor reads only the three published arrays, under perceptualTruthSequence
    // (odd while they are written).
    static constexpr int perceptualBandCount = 64;
    using PerceptualBands = std::array<double, perceptualBandCount>;
    double perceptualTruthSampleRate = 0.0; // 0: not prepared, the analyser does nothing
    std::array<PerceptualBands, 4> perceptualBandCoefficients {}; // b0, b2, a1, a2 (b1 is 0)
    std::array<PerceptualBands, 4> perceptualBandStates {}; // x1, x2, y1, y2
    PerceptualBands perceptualBandEnergy {};
    PerceptualBands perceptualCWeight {};
    PerceptualBands perceptualRegionWeight {};
    PerceptualBands perceptualHearingFloor {};
    double perceptualMeanPower = 1.0e-9;
    double perceptualPeakBandEnergy = 1.0e-9;
    // Rise of the mean power and band energies, fall of the mean power, fall of the band
    // energies, rise and fall of the peak band energy.
    std::array<double, 5> perceptualRates {};
    PerceptualBands perceptualSmoothedLevel {};
    PerceptualBands perceptualSmoothedPerceived {};
    PerceptualBands perceptualSmoothedAudibility {};
    int perceptualHopCounter = 0;
    int perceptualHopLength = 1;
    std::array<std::atomic<float>, perceptualBandCount> perceptualLevel {};
    std::array<std::atomic<float>, perceptualBandCount> perceptualPerceived {};
    std::array<std::atomic<float>, perceptualBandCount> perceptualAudibility {};
    std::atomic<int> perceptualTruthSequence { 0 };
    // The filters run band by band over a chunk of waiting mono samples (the two before
    // the chunk in front), cut at every output step and at the end of every block; the
    // per-sample largest energy of the bands done so far lives in the peak scratch.
    static constexpr int perceptualChunkLength = 256;
    std::array<double, perceptualChunkLength + 2> perceptualPendingInput {};
    int perceptualPendingCount = 0;
    std::array<double, 4 * perceptualChunkLength> perceptualChunkPeaks {};

    // Processor-timer ticks (8 ms each) between the last parameter change and the auto-save.
    static constexpr int memoryAutoSaveDelayTicks = 40;

private:
    // With memorySlotMutex held: takes in the change count and schedules the auto-save of
    // the active slot, or cancels it; the pending flag always mirrors the schedule.
    void setMemoryAutoSaveSchedule (int lastChange, bool scheduled);

    // Slot contents, the active slot and the editor size are saved by the host but are
    // not parameters.
    void notifyHostOfNonParameterState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvalentAudioProcessor)
};
