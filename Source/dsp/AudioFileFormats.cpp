/*
 * Registers JUCE's basic formats first and MP3 last, without making it the default.
 */
#include "dsp/AudioFileFormats.h"

#include "dsp/Mp3AudioFormat.h"

namespace AudioFileFormats
{
void registerAll (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat (new Mp3AudioFormat(), false);
}
} // namespace AudioFileFormats
