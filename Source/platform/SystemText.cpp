/*
 * Builds two texts about the running system: a descriptive one put together at run time, and a
 * single word fixed at compile time on the platforms named here.
 */
#include "platform/SystemText.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/utsname.h>
#endif

namespace SystemText
{
juce::String operatingSystem()
{
    auto text = juce::SystemStats::getOperatingSystemName();

   #if JUCE_LINUX || JUCE_BSD
    // The framework names the system but not its version here.
    struct utsname info {};
    // If uname fails, the text stays the bare system name.
    if (uname (&info) == 0)
        text << " " << juce::String::fromUTF8 (info.release);
   #endif

    return text;
}

juce::String platformWord()
{
   #if JUCE_LINUX
    return "Linux";
   #elif JUCE_WINDOWS
    return "Windows";
   #elif JUCE_MAC
    return "macOS";
   #else
    // Keeps what comes before the first space, or the whole name if it has none.
    return juce::SystemStats::getOperatingSystemName().upToFirstOccurrenceOf (" ", false, false);
   #endif
}
} // namespace SystemText
