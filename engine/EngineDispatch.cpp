// Chooses the build of the per-sample path for this CPU, once, at load.

#include "engine/EngineDispatch.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace korvalent
{
namespace
{
// JUCE's CPU flags, read once while the library loads (whatever the compiler's runtime has
// set up by then). On Linux they are the kernel's list, which names only the register sets the
// system saves; elsewhere they are the processor's own flags, and the systems the plug-in is
// built for all save the AVX and AVX-512 registers.
bool cpuHasAvx2() noexcept
{
#if KORVALENT_HAS_AVX2_KERNEL
    return juce::SystemStats::hasAVX2();
#else
    return false;
#endif
}

// AVX-512 with the 256-bit forms of its instructions and its double-precision extensions.
bool cpuHasAvx512() noexcept
{
#if KORVALENT_HAS_AVX2_KERNEL
    return cpuHasAvx2() && juce::SystemStats::hasAVX512F() && juce::SystemStats::hasAVX512VL()
           && juce::SystemStats::hasAVX512DQ();
#else
    return false;
#endif
}

const EngineKernel& kernelForThisCpu() noexcept
{
    if (cpuHasAvx512())
        return engineKernelFor (EngineInstructionSet::avx512);

    return engineKernelFor (cpuHasAvx2() ? EngineInstructionSet::avx2 : EngineInstructionSet::baseline);
}

std::atomic<const EngineKernel*> activeKernel { &kernelForThisCpu() };
} // namespace

const EngineKernel& activeEngineKernel() noexcept { return *activeKernel.load (std::memory_order_relaxed); }

std::vector<EngineInstructionSet> availableEngineInstructionSets()
{
    std::vector<EngineInstructionSet> sets { EngineInstructionSet::baseline };

    if (cpuHasAvx2())
        sets.push_back (EngineInstructionSet::avx2);

    if (cpuHasAvx512())
        sets.push_back (EngineInstructionSet::avx512);

    return sets;
}

const char* engineInstructionSetName (EngineInstructionSet instructionSet) noexcept
{
    switch (instructionSet)
    {
        case EngineInstructionSet::avx2:
            return "AVX2";
        case EngineInstructionSet::avx512:
            return "AVX-512";
        case EngineInstructionSet::baseline:
            break;
    }

#if KORVALENT_HAS_AVX2_KERNEL
    return "baseline x86-64";
#else
    return "baseline";
#endif
}

ScopedEngineInstructionSet::ScopedEngineInstructionSet (EngineInstructionSet instructionSet)
    : previous (activeKernel.exchange (&engineKernelFor (instructionSet)))
{
}

ScopedEngineInstructionSet::~ScopedEngineInstructionSet() { activeKernel.store (previous); }
} // namespace korvalent
