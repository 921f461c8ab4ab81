#pragma once

// The per-sample path is built three times from the same source: for baseline x86-64
// (SSE2), for AVX2, and for AVX-512, where the wide banks (the analyser's bands) run eight
// lanes at a time. The widest build the CPU has is chosen once at load; all give the same
// bits (no fused multiply-add, no fast-math), so the choice changes speed only. Tests and
// the benchmark can force any with ScopedEngineInstructionSet.

#include "engine/KorvalentDSP.h"

#include <vector>

class KorvalentAudioProcessor;

namespace korvalent
{
enum class EngineInstructionSet
{
    baseline,
    avx2,
    avx512
};

// One build of the per-sample path.
struct EngineKernel
{
    EngineInstructionSet instructionSet;
    // The block loop of the processor over one block (right is null for a mono block).
    void (*runFloat) (KorvalentAudioProcessor&, float* left, float* right, int numSamples);
    void (*runDouble) (KorvalentAudioProcessor&, double* left, double* right, int numSamples);
    // The engine alone over stereo frames, in place.
    void (*processFrames) (KorvalentDSP&, double* left, double* right, int numFrames);
    // The control tick's scoring of the smart bands' candidates.
    void (*scoreCandidates) (const KorvalentDSP&, KorvalentDSP::CandidateScores&) noexcept;
};

// The kernel in use: the audio thread reads it once per block.
const EngineKernel& activeEngineKernel() noexcept;

// The kernel built for an instruction set (the baseline one when that set is not built).
const EngineKernel& engineKernelFor (EngineInstructionSet) noexcept;

std::vector<EngineInstructionSet> availableEngineInstructionSets();
const char* engineInstructionSetName (EngineInstructionSet) noexcept;

// Forces one instruction set while it exists (tests and the benchmark only).
class ScopedEngineInstructionSet
{
public:
    explicit ScopedEngineInstructionSet (EngineInstructionSet);
    ~ScopedEngineInstructionSet();

    ScopedEngineInstructionSet (const ScopedEngineInstructionSet&) = delete;
    ScopedEngineInstructionSet& operator= (const ScopedEngineInstructionSet&) = delete;

private:
    const EngineKernel* previous;
};
} // namespace korvalent
