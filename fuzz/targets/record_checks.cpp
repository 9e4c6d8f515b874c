// The checks of values read from files: any bit pattern comes out in range,
// and checking again changes nothing.
#include "FuzzTarget.h"

#include "library/TV2FileManager.h"
#include "library/BlockText.h"
#include "library/RecordLimits.h"

#include <cmath>

// Fills a song with one marker and one track from raw input, runs both record checks on it in
// place and tests a few of the results. It then writes the song to XML, checks it again and writes
// it once more; the two elements must match. The order of the reads is the input's layout, so
// moving one changes what existing corpus files exercise. Input that runs out leaves the remaining
// values zero.
TOVRANA_FUZZ_TARGET (record_checks)
{
    using namespace TV2DataSets;
    tovrana::fuzz::ByteReader in (data, size);

    SongStructure song;
    song.Tempo = in.realNumber();
    song.divBars = in.integer();
    song.divBeats = in.integer();
    song.maxLength = in.realNumber();
    song.cursorPosition = in.realNumber();
    song.timeLineType = in.integer();
    song.timeLineZoom = in.real();
    song.MetronomeCountIn = in.integer();
    song.FX1toFX2 = in.real();
    // Values in braces are evaluated left to right, so these two reads have a fixed order.
    song.MetronomeSubOutput = { in.integer(), in.integer() };
    song.EffectSubOutput = { in.integer() };

    juce::uint8 delayBytes[DelayBlock::numBytes], reverbBytes[ReverbBlock::numBytes];
    for (auto& b : delayBytes) b = in.byte();
    for (auto& b : reverbBytes) b = in.byte();
    // Encoding the raw bytes gives well-formed block text, so the input varies the stored values
    // instead of failing as bad text.
    song.FX1Data.applyText (BlockText::encode (delayBytes, sizeof (delayBytes)));
    song.FX2Data.applyText (BlockText::encode (reverbBytes, sizeof (reverbBytes)));

    for (auto& group : song.subGroups)
    {
        group.Volume = in.real();
        group.Channel1 = in.integer();
        group.Channel2 = in.integer();
    }

    // Records are made in place: copying one copies a URL, whose empty post
    // data the framework copies from a null pointer.
    auto& marker = song.markers.add (std::make_unique<MarkerEventStruct>());
    marker.Time = in.realNumber();
    marker.jumpToWhat = in.integer();
    marker.jumpToSeconds = in.realNumber();
    marker.textFontHeight = in.real();
    marker.textEventDuration = in.realNumber();
    marker.midiEvents.add ({ in.integer(), in.integer(), in.integer(), in.integer(), in.integer() });

    auto& track = song.tracks.add (std::make_unique<TrackStructure>());
    track.volume = in.real();
    track.pan = in.real();
    track.sendA = in.real();
    track.phase = in.real();
    track.OutputSubGroup = { in.integer() };
    track.EqualizerData = "0," + juce::String (in.real()) + "," + juce::String (in.real());
    juce::uint8 dynamicsBytes[DynamicsBlock::numBytes];
    for (auto& b : dynamicsBytes) b = in.byte();
    track.DynamicsData.fromText (BlockText::encode (dynamicsBytes, sizeof (dynamicsBytes)));

    RecordLimits::checkSongBasics (song);
    RecordLimits::checkSongSettings (song);

    // A NaN fails both comparisons, so this also catches a tempo that is not a number.
    TOVRANA_FUZZ_CHECK (song.Tempo >= RecordLimits::minTempo && song.Tempo <= RecordLimits::maxTempo);
    TOVRANA_FUZZ_CHECK (song.maxLength >= 0.0 && song.maxLength <= RecordLimits::maxSeconds);
    TOVRANA_FUZZ_CHECK (std::isfinite (song.timeLineZoom) && std::isfinite (song.FX1toFX2));
    TOVRANA_FUZZ_CHECK (std::isfinite (song.markers[0].Time) && std::isfinite (song.tracks[0].volume));

    // Both elements carry the same tag, so a difference can come only from what the song wrote
    // into them.
    juce::XmlElement first ("Song"), second ("Song");
    TV2FileManager::Song_From_Data_to_XML (&song, &first);
    RecordLimits::checkSongBasics (song);
    RecordLimits::checkSongSettings (song);
    TV2FileManager::Song_From_Data_to_XML (&song, &second);
    // Comparing the XML covers whatever the writer stores, beyond the fields tested above; false
    // makes the order of attributes count too.
    TOVRANA_FUZZ_CHECK (first.isEquivalentTo (&second, false));
    return 0;
}
