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

/** How a URL's "+" reads. The framework writes a plus sign in a file name
    as "%2B", so a bare "+" comes only from a link made elsewhere: opening the
    file, the framework reads it as a plus sign; packages tie their entries to
    links reading it as a space, as packages made elsewhere name them. */
enum class UrlPlus
{
    plusSign,
    space
};

/** The file name a media reference names, whatever kind of link it is and
    whether or not this machine has the file: its last component, after the
    last "/" or "\" (a path from another system keeps its name).

    A URL ("file:", "https:" ...) holds the name escaped, and its escapes are
    decoded ("+" as `plus` says). A plain path (absolute, relative, or another
    system's such as "C:\Stems\A.wav") is taken as it is: "+" and "%" are
    part of the name. Empty when the link ends in a separator.

    Every place that matches a link to a file by its name goes through here:
    finding missing files beside a chosen one, the names of a package's media
    and the files an import looks for. */
juce::String mediaFileName (const juce::URL& reference, UrlPlus plus = UrlPlus::plusSign);
