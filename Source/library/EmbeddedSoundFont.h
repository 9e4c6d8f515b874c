#pragma once

#include <cstddef>

/** The General MIDI SoundFont embedded in the program (the resource
    "gs_instruments_sf2"), which start-up writes into the data folder as
    "TV2.sf2". The build embeds it from the SoundFont file it was configured
    with (see cmake/EmbeddedSoundFont.cmake). */
namespace EmbeddedSoundFont
{
constexpr auto resourceName = "gs_instruments_sf2";
constexpr auto fileName = "TV2.sf2";

/** The SoundFont's bytes, and their number in size (0 when none was embedded). */
const void* getData (std::size_t& size) noexcept;
} // namespace EmbeddedSoundFont
