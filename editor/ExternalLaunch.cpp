// Starting the browser and the document viewer without a shell.

#include "editor/ExternalLaunch.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
// JUCE's own launchers on Linux run "/bin/sh -c" over a command line built from the path, so a
// path holding shell syntax (a HOME with "$(...)" in it) would run it. xdg-open takes the target
// as one argument instead; the child's output goes to /dev/null.
bool startDesktopOpener (const juce::String& target)
{
    juce::ChildProcess opener;
    return opener.start (juce::StringArray { "xdg-open", target }, 0);
}

bool launchWebAddress (const juce::URL& address) { return startDesktopOpener (address.toString (true)); }
bool launchDocument (const juce::File& document)
{
    return document.existsAsFile() && startDesktopOpener (document.getFullPathName());
}
#else
// Windows (ShellExecute) and macOS (NSWorkspace) hand the target over without a command line.
bool launchWebAddress (const juce::URL& address) { return address.launchInDefaultBrowser(); }
bool launchDocument (const juce::File& document)
{
    return juce::Process::openDocument (document.getFullPathName(), {});
}
#endif

ExternalLaunch::Launchers& currentLaunchers()
{
    static ExternalLaunch::Launchers launchers { launchWebAddress, launchDocument };
    return launchers;
}
} // namespace

bool ExternalLaunch::openWebAddress (const juce::URL& address)
{
    const auto& launch = currentLaunchers().openWebAddress;
    return launch != nullptr && launch (address);
}

bool ExternalLaunch::openDocument (const juce::File& document)
{
    const auto& launch = currentLaunchers().openDocument;
    return launch != nullptr && launch (document);
}

ExternalLaunch::ScopedOverride::ScopedOverride (Launchers replacement) : previous (currentLaunchers())
{
    currentLaunchers() = std::move (replacement);
}

ExternalLaunch::ScopedOverride::~ScopedOverride() { currentLaunchers() = std::move (previous); }
