// Chooses the build of the per-sample path for this CPU, once, at load.

#include "engine/EngineDispatch.h"

#include <atomic>

namespace korvalent
{
namespace
{
bool cpuHasAvx2() noexcept
{
#if KORVALENT_HAS_AVX2_KERNEL
    // Runs while the library loads, possibly before the compiler's own CPU detection;
    // the check covers the operating system's support for the AVX registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

// AVX-512 with the 256-bit forms of its instructions and its double-precision extensions;
// the check covers the operating system's support for the wider registers.
bool cpuHasAvx512() noexcept
{
#if KORVALENT_HAS_AVX2_KERNEL
    return cpuHasAvx2() && __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0
           && __builtin_cpu_supports ("avx512dq") != 0;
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

    return "baseline x86-64";
}

ScopedEngineInstructionSet::ScopedEngineInstructionSet (EngineInstructionSet instructionSet)
    : previous (activeKernel.exchange (&engineKernelFor (instructionSet)))
{
}

ScopedEngineInstructionSet::~ScopedEngineInstructionSet() { activeKernel.store (previous); }
} // namespace korvalent
