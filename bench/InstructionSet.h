#pragma once

// The benchmarks' --isa: the engine's loop forced to the named instruction set, provided this
// processor has it, and the name of the set a run used.

#include "engine/EngineDispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace korvalentbench
{
// Forces the set named "avx512", "avx2" or anything else (baseline) for as long as `forced`
// holds it. False, with a message, when this processor lacks that set.
inline bool forceInstructionSet (const char* name, std::unique_ptr<korvalent::ScopedEngineInstructionSet>& forced)
{
    using korvalent::EngineInstructionSet;
    const auto wanted = std::strcmp (name, "avx512") == 0 ? EngineInstructionSet::avx512
                        : std::strcmp (name, "avx2") == 0 ? EngineInstructionSet::avx2
                                                          : EngineInstructionSet::baseline;
    const auto available = korvalent::availableEngineInstructionSets();

    if (std::find (available.begin(), available.end(), wanted) == available.end())
    {
        std::printf ("instruction set %s is not available on this CPU\n", name);
        return false;
    }

    forced = std::make_unique<korvalent::ScopedEngineInstructionSet> (wanted);
    return true;
}

// The instruction set the engine's loop runs with now.
inline const char* activeInstructionSetName()
{
    return korvalent::engineInstructionSetName (korvalent::activeEngineKernel().instructionSet);
}
} // namespace korvalentbench
