#pragma once

// The status line's transient messages: each text with the number of editor-timer ticks
// (33 ms each) it stays. Everything that announces something goes through this table and
// KorvalentAudioProcessorEditor::showStatusMessage.

#include <juce_core/juce_core.h>

namespace StatusMessages
{
struct Message
{
    juce::String text;
    int ticks = 0;
};

// Ticks an armed RESET waits for its confirming press (about 2.4 s).
inline constexpr int resetArmTicks = 72;

// "A" to "D"; indices outside 0..3 are clamped.
inline juce::String slotLetter (int index) { return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 3, index))); }

inline Message masteringMode (bool on) { return { on ? "MASTERING MODE" : "LIVE MODE", 42 }; }
inline Message lowFocus (bool on) { return { on ? "LOW FOCUS ON" : "LOW FOCUS OFF", 42 }; }
inline Message autoLevel (bool on) { return { on ? "AUTO LEVEL ON" : "AUTO LEVEL OFF", 42 }; }
inline Message copiedTo (int slot) { return { "COPIED TO " + slotLetter (slot), 48 }; }
inline Message recalled (int slot) { return { "RECALLED " + slotLetter (slot), 36 }; }
inline Message resetSaved() { return { "RESET SAVED", 48 }; }
inline Message openingWebsite() { return { "OPENING WEBSITE", 45 }; }
inline Message openingManual() { return { "OPENING MANUAL", 45 }; }
inline Message manualUnavailable() { return { "MANUAL UNAVAILABLE", 90 }; }
inline Message truthGraph (bool on) { return { on ? "TRUTH GRAPH ON" : "TRUTH GRAPH OFF", 60 }; }

// Band coding 0 bass, 1 low mid, 2 mid, 3 high.
inline Message audition (int band)
{
    static const char* const names[] { "BASS", "LOW MID", "MID", "HIGH" };
    return { juce::String ("AUDITION ") + names[juce::jlimit (0, 3, band)], 24 };
}
} // namespace StatusMessages
