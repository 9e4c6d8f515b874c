#pragma once

#include <juce_core/juce_core.h>

/** How the program names the machine it runs on, in the crash log and in
    requests to the notification service. Any thread. */
namespace SystemText
{
/** The operating system and its version, e.g. "Linux 6.1.0-18-amd64". */
juce::String operatingSystem();

/** The word that notices meant for this kind of system carry in their
    system name ("Linux" here). */
juce::String platformWord();
} // namespace SystemText
