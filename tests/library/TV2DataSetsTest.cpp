/*
 * Checks the library's records: the text form of the dynamics, delay and reverb blocks, the
 * defaults of new records, and how songs, tracks and markers behave in lists and copies. Encoded
 * blocks are unpacked by a separate decoder here and compared byte by byte, since a round trip
 * alone would miss a mistake shared by encoder and decoder. Other tests build bytes by hand,
 * encode them and pass them through a block's own reading and writing. Refused texts must leave a
 * block as it was. The list tests hold raw pointers to elements while the lists around them grow,
 * shrink and reorder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "dsp/VRD1_DSP.h"
#include "library/BlockText.h"
#include "library/TV2DataSets.h"

using namespace TV2DataSets;

namespace
{
// Reference decoding of the block text, written independently of the
// program's decoder: bit n of the block is bit (n % 8) of byte n / 8, and
// character i carries bits 6i..6i+5 with its lowest bit first.
std::vector<juce::uint8> referenceDecode (const juce::String& text)
{
    // A character's position is its six-bit value: the dot is 0, A is 1 and the plus sign is 63.
    const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    // The decimal byte count ends at the first dot; later dots are data with the value 0.
    const auto size = (size_t) text.upToFirstOccurrenceOf (".", false, false).getIntValue();
    const auto chars = text.fromFirstOccurrenceOf (".", false, false);
    std::vector<juce::uint8> bytes (size, 0);

    for (int i = 0; i < chars.length(); ++i)
    {
        // A character outside the alphabet gives -1, which would set all six bits, so this decoder
        // is meant for well-formed text.
        const auto value = alphabet.indexOfChar (chars[i]);
        for (int b = 0; b < 6; ++b)
        {
            const auto bit = (size_t) (i * 6 + b);
            // Character 1 starts at bit 6, so its third bit is bit 8, the lowest of byte 1. The
            // size check drops the padding: 59 characters carry 354 bits, but 44 bytes take 352.
            if (((value >> b) & 1) && bit / 8 < size)
                bytes[bit / 8] = (juce::uint8) (bytes[bit / 8] | (1 << (bit % 8)));
        }
    }
    return bytes;
}

// Builds the value from its lowest byte up, so the result does not depend on the host's byte
// order. The caller keeps offset + 3 inside the vector.
float floatAt (const std::vector<juce::uint8>& bytes, size_t offset)
{
    const juce::uint32 bits = (juce::uint32) bytes[offset] | ((juce::uint32) bytes[offset + 1] << 8)
                            | ((juce::uint32) bytes[offset + 2] << 16) | ((juce::uint32) bytes[offset + 3] << 24);
    float f;
    std::memcpy (&f, &bits, 4);
    return f;
}
} // namespace

TEST (LibraryRecords, DefaultDynamicsBlockEncodesToItsByteLayoutAndBack)
{
    const auto text = VRD1_DSP::DefaultParameters.toText();
    ASSERT_TRUE (text.startsWith ("44."));
    // Three characters for "44." and the 352 bits rounded up to whole characters: 357 / 6 gives
    // 59, so 62 in all.
    EXPECT_EQ (text.length(), 3 + (44 * 8 + 5) / 6);

    const auto bytes = referenceDecode (text);
    ASSERT_EQ (bytes.size(), 44u);
    // In byte order, at offsets 0 to 28. The ninth float, at 36, comes after the first switch and
    // is checked separately.
    const float floats[] = { -96.0f, 20.0f, 250.0f, 0.0f, 1.1f, 50.0f, 500.0f, 0.0f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (floatAt (bytes, i * 4), floats[i]) << "float " << i;
    EXPECT_EQ (bytes[32], 1);                 // compressorOn
    EXPECT_EQ (floatAt (bytes, 36), 0.0f);    // limiterThreshold
    EXPECT_EQ (bytes[40], 0);                 // dynamicsOn
    for (size_t i : { 33u, 34u, 35u, 41u, 42u, 43u })
        EXPECT_EQ (bytes[i], 0) << "reserved byte " << i;

    // The framework's own encoder writes the same text.
    juce::MemoryBlock viaFramework (bytes.data(), bytes.size());
    EXPECT_EQ (viaFramework.toBase64Encoding(), text);

    VRD1_DSP::ParameterStruct decoded;
    // Moves one member off its default first; otherwise a fromText that changed nothing would
    // still pass.
    decoded.gateThreshold = 3.0f;
    ASSERT_TRUE (decoded.fromText (text));
    EXPECT_EQ (decoded, VRD1_DSP::DefaultParameters);
}

TEST (LibraryRecords, DefaultEffectBlocksEncodeToTheirByteLayoutsAndBack)
{
    const auto delayText = DelayBlock().toText();
    const auto reverbText = ReverbBlock().toText();
    // The prefix also fixes the size of the decoded vector, so the reads below stay inside it.
    ASSERT_TRUE (delayText.startsWith ("40."));
    ASSERT_TRUE (reverbText.startsWith ("36."));

    const auto d = referenceDecode (delayText);
    // Nine floats fill bytes 0 to 35, which puts the two switches at 36 and 37.
    const float delayFloats[] = { 0.2f, 0.3f, 0.5f, 0.0f, 10000.0f, 20.0f, 0.0f, 0.1f, 0.0f };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (floatAt (d, i * 4), delayFloats[i]) << "delay float " << i;
    EXPECT_EQ (d[36], 0);
    EXPECT_EQ (d[37], 0);

    const auto r = referenceDecode (reverbText);
    // Eight floats fill bytes 0 to 31, with the switch at 32.
    const float reverbFloats[] = { 0.2f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.9f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (floatAt (r, i * 4), reverbFloats[i]) << "reverb float " << i;
    EXPECT_EQ (r[32], 0);

    DelayBlock delay;
    // The float and both switches differ from a new block, so equality afterwards shows that the
    // text carried them.
    delay.level = 0.9f;
    delay.on = true;
    delay.sync = true;
    DelayBlock delayBack;
    ASSERT_TRUE (delayBack.applyText (delay.toText()));
    EXPECT_EQ (delayBack, delay);

    ReverbBlock reverb;
    reverb.loShelf = 0.25f;
    reverb.on = true;
    ReverbBlock reverbBack;
    ASSERT_TRUE (reverbBack.applyText (reverb.toText()));
    EXPECT_EQ (reverbBack, reverb);
}

// Blocks as another version may have written them: every float distinct,
// the switches on and the reserved bytes in use. Each block reads every byte
// into its place and writes back the text it read.
TEST (LibraryRecords, StoredBlocksKeepEveryByteThroughAReadAndAWrite)
{
    struct Case
    {
        size_t numBytes;
        // Both are byte positions: the first hold switches and are set to 1, the second belong to
        // no member and must merely survive.
        std::vector<size_t> flagOffsets, keptOffsets;
        // Reads the text into a new block, hands back its floats in byte order and returns the
        // text the block writes.
        std::function<juce::String (const juce::String& text, std::vector<float>& floatsRead)> readAndWrite;
    };

    const Case cases[] {
        { 44, { 32, 40 }, { 33, 34, 35, 41, 42, 43 }, [] (const juce::String& text, std::vector<float>& f)
          {
              VRD1_DSP::ParameterStruct d;
              EXPECT_TRUE (d.fromText (text));
              EXPECT_TRUE (d.compressorOn && d.dynamicsOn);
              // limiterThreshold comes last because it lies at offset 36, after the four bytes
              // that hold compressorOn.
              f = { d.gateThreshold, d.gateAttack, d.gateRelease, d.threshold, d.ratio, d.attack, d.release, d.makeupGain, d.limiterThreshold };
              return d.toText();
          } },
        { 40, { 36, 37 }, { 38, 39 }, [] (const juce::String& text, std::vector<float>& f)
          {
              DelayBlock d;
              EXPECT_TRUE (d.applyText (text));
              EXPECT_TRUE (d.on && d.sync);
              f = { d.level, d.time, d.feedback, d.spread, d.lowPass, d.highPass, d.drive, d.modRate, d.modAmount };
              return d.toText();
          } },
        { 36, { 32 }, { 33, 34, 35 }, [] (const juce::String& text, std::vector<float>& f)
          {
              ReverbBlock r;
              EXPECT_TRUE (r.applyText (text));
              EXPECT_TRUE (r.on);
              f = { r.level, r.decay, r.damp, r.diffusion, r.preDelay, r.size, r.hiShelf, r.loShelf };
              return r.toText();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numBytes);
        std::vector<juce::uint8> bytes (c.numBytes, 0);
        std::vector<float> written;
        for (size_t offset = 0; offset + 4 <= c.numBytes; offset += 4)
        {
            // A four-byte group containing a switch holds no float. Delay switches 36 and 37 share
            // group 9, which leaves nine floats in 40 bytes.
            const auto isFloat = std::none_of (c.flagOffsets.begin(), c.flagOffsets.end(), [&] (size_t f) { return f / 4 == offset / 4; });
            if (! isFloat)
                continue;
            // Differs at each offset and is exact as a float, for example 37.5 at 36, so two
            // swapped members would show.
            const auto value = 1.5f + (float) offset;
            juce::uint32 bits;
            std::memcpy (&bits, &value, 4);
            for (size_t i = 0; i < 4; ++i)
                bytes[offset + i] = (juce::uint8) (bits >> (8 * i));
            written.push_back (value);
        }
        for (auto f : c.flagOffsets)
            bytes[f] = 1;
        // Gives each reserved byte its own nonzero value, such as 0xC1 at offset 33. These bytes
        // lie in the switch groups, so they overwrite no float.
        for (auto k : c.keptOffsets)
            bytes[k] = (juce::uint8) (0xA0 + k);

        const auto text = BlockText::encode (bytes.data(), bytes.size());
        std::vector<float> read;
        // No member exposes the reserved bytes, so comparing the text is what proves they were
        // kept.
        EXPECT_EQ (c.readAndWrite (text, read), text);
        EXPECT_EQ (read, written) << "each float in its member, in byte order";
    }
}

// Eight bytes cover level and time. Feedback starts at byte 8 and must keep the 0.9 set
// beforehand, not fall back to its default of 0.5.
TEST (LibraryRecords, ShortEffectBlockReplacesOnlyLeadingBytes)
{
    const float values[2] = { 0.75f, 0.125f };
    DelayBlock delay;
    delay.feedback = 0.9f;
    ASSERT_TRUE (delay.applyText (BlockText::encode (values, sizeof (values))));
    EXPECT_EQ (delay.level, 0.75f);
    EXPECT_EQ (delay.time, 0.125f);
    EXPECT_EQ (delay.feedback, 0.9f);
}

TEST (LibraryRecords, HostileBlockTextsLeaveTheDefaultsAndFail)
{
    const auto good = VRD1_DSP::DefaultParameters.toText();
    // The valid 59 characters, reused below so that most cases have a single thing wrong with
    // them.
    const auto payload = good.fromFirstOccurrenceOf (".", false, false);

    // The wrapping count is 2^32 + 44, which a 32-bit conversion would turn into the correct size.
    // The accented letter is one character, so the payload length stays right and the alphabet
    // check has to catch it.
    const juce::String cases[] = {
        "",                                   // empty
        "44",                                 // no dot
        ".",                                  // no size
        "43." + payload,                      // declared size differs from the block's own
        "45." + payload,
        "-44." + payload,                     // negative
        "99999999999." + payload,             // huge
        "4294967340." + payload,              // wraps to 44 in 32 bits
        "2147483647.AAAA",                    // huge, short payload
        "44." + payload.substring (1),        // truncated
        "44." + payload + "AA",               // too long
        "44." + payload.replaceSection (3, 1, "!"), // outside the alphabet
        "44." + payload.replaceSection (3, 1, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))),
        " 44." + payload,                     // not a plain number
        "0x2C." + payload,
        "044." + payload,                     // a leading zero: not what the encoder writes
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        // A new block for each text, so that a change made by one refused text cannot hide behind
        // another.
        VRD1_DSP::ParameterStruct dynamics;
        EXPECT_FALSE (dynamics.fromText (text));
        EXPECT_EQ (dynamics, VRD1_DSP::DefaultParameters);

        DelayBlock delay;
        if (! text.startsWith ("40.") && ! text.startsWith ("36."))
        {
            // a declared size up to 40 is a valid short delay block; only refusals matter here
            juce::MemoryBlock decoded;
            // Effect blocks accept fewer bytes than their full size, so the decoder is asked
            // first, with the block size as its upper limit.
            if (! BlockText::decode (text, decoded, DelayBlock::numBytes))
            {
                EXPECT_FALSE (delay.applyText (text));
                EXPECT_EQ (delay, DelayBlock());
            }
        }
    }

    // Counts as the encoder writes them: "01.AA" was taken for one byte.
    juce::MemoryBlock decoded;
    // Two characters are the right length for one byte, which leaves the leading zero as the only
    // reason to refuse.
    EXPECT_FALSE (BlockText::decode ("01.AA", decoded, 40));
    EXPECT_FALSE (BlockText::decode ("00.", decoded, 40));

    // The empty block, as the encoder writes it, changes nothing (its copy
    // read from a null pointer).
    ASSERT_EQ (BlockText::encode (nullptr, 0), "0.");
    DelayBlock unchanged;
    // A value other than the default shows whether the empty block leaves members alone or resets
    // them.
    unchanged.feedback = 0.9f;
    EXPECT_TRUE (unchanged.applyText ("0."));
    EXPECT_EQ (unchanged.feedback, 0.9f);

    // A 44-byte dynamics text is too long for either effect block.
    DelayBlock delay;
    // It declares 44 bytes, over the 40 and 36 these blocks hold. It must be refused whole, not
    // cut to fit.
    EXPECT_FALSE (delay.applyText (good));
    EXPECT_EQ (delay, DelayBlock());
    ReverbBlock reverb;
    EXPECT_FALSE (reverb.applyText (good));
    EXPECT_EQ (reverb, ReverbBlock());
}

// Stored or shown data may rely on these values, so a changed default has to be changed here on
// purpose.
TEST (LibraryRecords, NewRecordsHoldTheirDefaults)
{
    const SongStructure song;
    EXPECT_EQ (song.Tempo, 120.0);
    EXPECT_EQ (song.divBars, 4);
    EXPECT_EQ (song.divBeats, 4);
    EXPECT_EQ (song.Color, juce::Colour (0xff606060));
    // Checked both as a number and through the palette, so that reordering the palette shows up
    // too.
    EXPECT_EQ (song.Color, backgroundColorPalette[0]);
    // The list holds one entry, 0; it is not empty.
    EXPECT_EQ (song.MetronomeSubOutput, juce::Array<int> { 0 });
    EXPECT_EQ (song.EffectSubOutput, juce::Array<int> { 0 });
    EXPECT_EQ (song.midifileMutedChannels, juce::Array<int> { 0 });
    EXPECT_EQ (song.videoDisplay, 1);
    EXPECT_EQ (song.karaokeDisplaySelect, 1);
    for (int i = 0; i < 8; ++i)
    {
        // IDs count from 0 and names from 1: ID 0 is "Group 1".
        EXPECT_EQ (song.subGroups[(size_t) i].ID, i);
        EXPECT_EQ (song.subGroups[(size_t) i].Name, "Group " + juce::String (i + 1));
        EXPECT_EQ (song.subGroups[(size_t) i].GroupColor, GroupDefaultColor);
        EXPECT_EQ (song.subGroups[(size_t) i].Volume, 0.757f);
    }

    const TrackStructure track;
    EXPECT_EQ (track.Name, "Track");
    EXPECT_EQ (track.Color, juce::Colour (0xff404040));
    EXPECT_EQ (track.pan, 0.5f);
    EXPECT_EQ (track.phase, 1.0f);
    EXPECT_EQ (track.OutputSubGroup, juce::Array<int> { 0 });
    EXPECT_EQ (track.DynamicsData, VRD1_DSP::DefaultParameters);

    const MarkerEventStruct marker;
    EXPECT_EQ (marker.Name, "Enter new marker name");
    EXPECT_EQ (marker.jumpToSeconds, -1.0);
    EXPECT_EQ (marker.MarkerColor, MarkerDefaultColor);
    EXPECT_EQ (marker.MarkerColor, juce::Colour (0xfff64c6b));
    EXPECT_EQ (marker.textColor, TextDefaultColor);
    EXPECT_EQ (marker.textColor, juce::Colour (0xffffdf6c));

    const SetListStructure setList;
    EXPECT_EQ (setList.Name, "New Set List");
    EXPECT_EQ (setList.Notes, "New Set List");

    // Adding or removing a palette colour means updating these counts.
    EXPECT_EQ (backgroundColorPalette.size(), 15u);
    EXPECT_EQ (foregroundColorPalette.size(), 11u);
}

// Other code may hold the address of a song, marker or track, so the lists must not relocate their
// elements when they change.
TEST (LibraryRecords, PointerToASongSurvivesAddsAndRemoves)
{
    SetListStructure setList;
    // add returns the stored element, not the temporary passed in, so its address can be kept.
    auto& first = setList.songs.add (SongStructure());
    first.Name = "Keep me";
    SongStructure* kept = &first;
    MarkerEventStruct* keptMarker = &kept->markers.add (MarkerEventStruct());
    TrackStructure* keptTrack = &kept->tracks.add (TrackStructure());

    // Alternates between front and back, which leaves the kept song at index 50 with 50 songs on
    // each side.
    for (int i = 0; i < 100; ++i)
        setList.songs.insert (i % 2 == 0 ? 0 : setList.songs.size(), SongStructure());

    for (int i = 0; i < 50; ++i)
    {
        // Picks a neighbour whenever the kept song is first, so it is never the one removed. Here
        // the 50 songs before it go and it ends at index 0.
        const auto index = setList.songs.indexOf (kept) == 0 ? 1 : 0;
        setList.songs.remove (index);
        // Markers are added behind the kept one, whose index stays 0; tracks go in front of the
        // kept one, which moves to 50.
        kept->markers.add (MarkerEventStruct());
        kept->tracks.insert (0, TrackStructure());
    }

    setList.songs.move (setList.songs.indexOf (kept), setList.songs.size() - 1);

    EXPECT_EQ (setList.songs.size(), 51);
    // An index of -1 would mean that the pointer no longer belongs to an element of the list.
    ASSERT_GE (setList.songs.indexOf (kept), 0);
    EXPECT_EQ (kept->Name, "Keep me");
    EXPECT_EQ (&setList.songs.getLast(), kept);
    EXPECT_EQ (kept->markers.indexOf (keptMarker), 0);
    EXPECT_EQ (kept->tracks.indexOf (keptTrack), 50);
}

TEST (LibraryRecords, CopiesAreIndependentAndCarryNoUiLinks)
{
    SongStructure song;
    song.UUID = juce::Uuid().toString();
    // Any address other than null will do for this check; it is never followed, only compared.
    song.songCard = reinterpret_cast<TVSongComponent*> (&song);
    auto& track = song.tracks.add (TrackStructure());
    track.strip = reinterpret_cast<TVChannelStripCore*> (&track);
    track.OutputSubGroup = { 1, 2 };
    auto& marker = song.markers.add (MarkerEventStruct());
    // The values fill the members in order, so the third, 3, is data1.
    marker.midiEvents.add ({ 1, 2, 3, 4, 5 });

    SongStructure copy (song);
    EXPECT_EQ (copy.UUID, song.UUID);
    EXPECT_EQ (copy.songCard, nullptr);
    EXPECT_EQ (copy.tracks[0].strip, nullptr);
    EXPECT_NE (&copy.tracks[0], &song.tracks[0]);

    copy.tracks[0].OutputSubGroup.add (3);
    // getReference reaches the stored event; operator[] of juce::Array returns a copy, and
    // changing that would prove nothing.
    copy.markers[0].midiEvents.getReference (0).data1 = 99;
    copy.MetronomeSubOutput.add (7);
    // The three edits went to lists at different depths of the copy. The source keeping its values
    // shows that none of them is shared.
    EXPECT_EQ (song.tracks[0].OutputSubGroup, (juce::Array<int> { 1, 2 }));
    EXPECT_EQ (song.markers[0].midiEvents[0].data1, 3);
    EXPECT_EQ (song.MetronomeSubOutput, juce::Array<int> { 0 });

    SongStructure assigned;
    // Assignment is a separate path from the copy constructor and has to drop the links as well.
    assigned = song;
    EXPECT_EQ (assigned.songCard, nullptr);
    EXPECT_EQ (assigned.tracks[0].strip, nullptr);

    SetListStructure setList;
    // Adding copies the song and so loses its link. It is set again on the stored song, to give
    // the copy of the whole set list something to drop.
    setList.songs.add (song).songCard = song.songCard;
    const SetListStructure setListCopy (setList);
    EXPECT_EQ (setListCopy.songs[0].songCard, nullptr);
}
