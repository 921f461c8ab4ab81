#pragma once

// One memory slot: the user's tone settings without mode and bypass.
struct MemorySnapshot
{
    float bass = 0.0f;
    float lowMid = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float colour = 0.0f;
    float eqBlend = 1.0f;
    float lowMidSmartCentreHz = 362.0f;
    float midSmartCentreHz = 2050.0f;
    bool lowMidSmart = false;
    bool midSmart = false;
    bool hpf = false;
    bool lpf = false;
    bool lowFocus = false;
    bool autoMatch = false;
};
