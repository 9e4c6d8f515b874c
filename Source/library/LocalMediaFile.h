#pragma once

#include <juce_core/juce_core.h>

/** The local file a media reference names, or an invalid File when it names
    none.

    Tracks, MIDI files, videos and SoundFonts are opened from local files
    only: a "file:" URL, or an absolute path kept as the URL's text. Any other
    scheme (http, https, ftp, ...) and relative paths give an invalid File, so
    the caller treats the media as missing and never opens a network stream.
*/
juce::File localMediaFile (const juce::URL& reference);
