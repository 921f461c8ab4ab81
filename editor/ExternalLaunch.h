#pragma once

// The one way the editor hands something to another program: the web browser for a web address,
// the system's document viewer for the manual. Tests replace the launchers so that nothing is
// ever started; the launchers run on the message thread.

#include <juce_core/juce_core.h>

#include <functional>

namespace ExternalLaunch
{
// The maker's web address, shown on the info popup's website button and opened by it.
inline constexpr const char* makerWebAddress = "https://ondrel-dsp.example";

struct Launchers
{
    // Each returns whether the other program was started.
    std::function<bool (const juce::URL&)> openWebAddress;
    std::function<bool (const juce::File&)> openDocument;
};

bool openWebAddress (const juce::URL& address);
bool openDocument (const juce::File& document);

// While one of these lives, the launchers are the given ones (a launcher left empty starts
// nothing and reports failure). Not nested across threads: tests run on the message thread.
class ScopedOverride
{
public:
    explicit ScopedOverride (Launchers replacement);
    ~ScopedOverride();

private:
    Launchers previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
};
} // namespace ExternalLaunch
