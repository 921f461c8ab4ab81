// Cost of restoring (and saving again) large saved states, one row per shape of state:
// the time setStateInformation takes, whether it took the state, and the time of the
// getStateInformation that follows. Every row should stay far below a second.

#include "processor/PluginProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Size each generated state aims for. Every row below subtracts 5000 from it to leave room for the
// plug-in's own state around the added text.
constexpr size_t targetBytes = 7'600'000;

// The binary form around a text: magic, n = size - 9, the text, a zero byte.
juce::MemoryBlock blobFromText (const std::string& text)
{
    juce::MemoryBlock block;
    // Both header words go through swapIfBigEndian, so they are stored little-endian on any
    // machine.
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const juce::uint32 length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    // The trailing zero byte is the ninth byte outside the text, after the two 4-byte words. A
    // 100-byte text gives a 109-byte block.
    block.append ("", 1);
    return block;
}

std::string ownState()
{
    KorvalentAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Skips the 8 header bytes and drops the final zero byte, so size - 9 is the text length; this
    // relies on getStateInformation writing the form blobFromText builds.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// The plug-in's own state with `extra` inserted as the root's first children.
std::string withChildren (const std::string& extra)
{
    auto text = ownState();
    // The insertion point is just past the '>' that ends the root's opening tag, the first '>'
    // after "<PARAMETERS".
    text.insert (text.find ('>', text.find ("<PARAMETERS")) + 1, extra);
    return text;
}

// The plug-in's own state with `extra` added to the root's attributes.
std::string withRootAttributes (const std::string& extra)
{
    auto text = ownState();
    // 11 is the length of "<PARAMETERS", so the new attributes land right after the tag name,
    // ahead of the existing ones; the leading space separates them from it.
    text.insert (text.find ("<PARAMETERS") + 11, " " + extra);
    return text;
}

// Appends pieces, passing each an index that counts up from 0, until the size reaches `bytes`, so
// the result can overshoot by up to one piece less a byte; a `bytes` of 0 gives an empty string.
std::string repeatedUpTo (const std::function<std::string (size_t)>& piece, size_t bytes)
{
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i)
        out += piece (i);
    return out;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void row (const char* name, const std::string& text)
{
    const auto blob = blobFromText (text);
    KorvalentAudioProcessor processor;
    // A restore counts as taken when parameterWriteSequence changed across setStateInformation; an
    // unchanged counter is reported as refused.
    const int sequence = processor.parameterWriteSequence.load();

    auto start = std::chrono::steady_clock::now();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    const double restoreMs = millisecondsSince (start);
    const bool accepted = processor.parameterWriteSequence.load() != sequence;

    juce::MemoryBlock saved;
    start = std::chrono::steady_clock::now();
    processor.getStateInformation (saved);
    const double saveMs = millisecondsSince (start);

    // The MB columns are bytes / 1e6: a 7,600,000-byte blob prints as 7.60.
    std::printf ("%-52s %9.2f %10.1f %-9s %10.1f %9.2f\n", name, (double) blob.getSize() / 1.0e6, restoreMs,
                 accepted ? "restored" : "refused", saveMs, (double) saved.getSize() / 1.0e6);
}
} // namespace

int main()
{
    // Keeps JUCE's GUI-side subsystems initialised for the whole run, while the processors are
    // created and destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::printf ("%-52s %9s %10s %-9s %10s %9s\n", "state", "MB", "restore ms", "result", "save ms", "saved MB");

    // Baseline row: the state as the plug-in saves it, with nothing added.
    row ("plug-in's own state", ownState());

    row ("1.6 million &amp; in one attribute value",
         withRootAttributes ("note=\"" + repeatedUpTo ([] (size_t) { return "&amp;"; }, targetBytes - 5000) + "\""));

    // Each piece holds a hexadecimal and a decimal numeric character reference.
    row ("character references in one attribute value",
         withRootAttributes ("note=\"" + repeatedUpTo ([] (size_t) { return "&#x10FFFF;&#38;"; }, targetBytes - 5000)
                             + "\""));

    // Each piece is 4 bytes, so about 7,595,000 / 4 = 1,898,750 empty children.
    row ("unknown empty children", withChildren (repeatedUpTo ([] (size_t) { return "<x/>"; }, targetBytes - 5000)));

    row ("unknown children with text and comments",
         withChildren (
             repeatedUpTo ([] (size_t) { return "<x a=\"1\">&lt;t&gt;<!-- c --><![CDATA[d]]></x>"; }, targetBytes - 5000)));

    row ("many attributes on each unknown child", withChildren (repeatedUpTo (
                                                      [] (size_t)
                                                      {
                                                          // 64 attributes per child, every value an entity
                                                          // reference.
                                                          std::string element ("<x");
                                                          for (int a = 0; a < 64; ++a)
                                                              element += " a" + std::to_string (a) + "=\"&amp;\"";
                                                          return element + "/>";
                                                      },
                                                      targetBytes - 5000)));

    // i counts up, so the names run 9,999,999, 9,999,998 and so on: all distinct and descending.
    row ("many different names, in descending order",
         withChildren (repeatedUpTo ([] (size_t i) { return "<n" + std::to_string (9'999'999 - i) + "/>"; },
                                     targetBytes - 5000)));
}
