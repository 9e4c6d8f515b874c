#include "library/EmbeddedSoundFont.h"

// Defined by the generated EmbeddedSoundFontData.cpp around the file's bytes.
extern "C" const unsigned char tovrana_embedded_soundfont_begin[];
extern "C" const unsigned char tovrana_embedded_soundfont_end[];

const void* EmbeddedSoundFont::getData (std::size_t& size) noexcept
{
    size = (std::size_t) (tovrana_embedded_soundfont_end - tovrana_embedded_soundfont_begin);
    return tovrana_embedded_soundfont_begin;
}
