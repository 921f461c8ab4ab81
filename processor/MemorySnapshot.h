#pragma once

#include <cmath>

// One memory slot: the user's tone settings without mode and bypass.
// Every record that reaches a slot has its values inside the ranges below.
struct MemorySnapshot
{
    float bass = 0.0f; // dB, -8..8
    float lowMid = 0.0f; // dB, -8..8
    float mid = 0.0f; // dB, -8..8
    float high = 0.0f; // dB, -8..8
    float colour = 0.0f; // 0..1
    float eqBlend = 1.0f; // 0..1
    float lowMidSmartCentreHz = 362.0f; // Hz, 181..724
    float midSmartCentreHz = 2050.0f; // Hz, 1020..3250
    bool lowMidSmart = false;
    bool midSmart = false;
    bool hpf = false;
    bool lpf = false;
    bool lowFocus = false;
    bool autoMatch = false;
};

// Ranges of the record's values, shared by every place that clamps into a slot.
namespace MemorySnapshotRange
{
constexpr float gainMinDb = -8.0f, gainMaxDb = 8.0f;
constexpr float lowMidCentreMinHz = 181.0f, lowMidCentreMaxHz = 724.0f;
constexpr float midCentreMinHz = 1020.0f, midCentreMaxHz = 3250.0f;
constexpr float defaultLowMidCentreHz = 362.0f, defaultMidCentreHz = 2050.0f;
constexpr float matchTolerance = 0.001f;
} // namespace MemorySnapshotRange

// A value clamped into [low, high]; a value that is not a number takes the fallback.
inline float clampOrFallback (float value, float fallback, float low, float high) noexcept
{
    if (std::isnan (value))
        return fallback;

    return value < low ? low : (value > high ? high : value);
}

inline float clampLowMidCentreHz (float hz) noexcept
{
    using namespace MemorySnapshotRange;
    return clampOrFallback (hz, defaultLowMidCentreHz, lowMidCentreMinHz, lowMidCentreMaxHz);
}

inline float clampMidCentreHz (float hz) noexcept
{
    using namespace MemorySnapshotRange;
    return clampOrFallback (hz, defaultMidCentreHz, midCentreMinHz, midCentreMaxHz);
}

// The match rule: the six floats bass, lowMid, mid, high, colour and eqBlend each
// within 0.001 and the six switches equal; the two centre frequencies are not compared.
inline bool memorySnapshotsMatch (const MemorySnapshot& a, const MemorySnapshot& b) noexcept
{
    const auto near = [] (float x, float y) { return std::abs (x - y) <= MemorySnapshotRange::matchTolerance; };

    return near (a.bass, b.bass) && near (a.lowMid, b.lowMid) && near (a.mid, b.mid) && near (a.high, b.high)
           && near (a.colour, b.colour) && near (a.eqBlend, b.eqBlend) && a.lowMidSmart == b.lowMidSmart
           && a.midSmart == b.midSmart && a.hpf == b.hpf && a.lpf == b.lpf && a.lowFocus == b.lowFocus
           && a.autoMatch == b.autoMatch;
}
