/*
 * Follows a channel strip from its track record to its sound and its controls. The core takes a
 * pointer to the track, opens the track's file, writes the file's facts back into the track and
 * renders; the visible strip is built over that core. Tests that use all three therefore declare
 * the track first, then the core, then the strip, so that they are destroyed in the reverse order.
 * Update carries the track's settings into the signal chain and the controls, while edits come
 * back through callbacks that the tests record or call directly.
 */
#include "support/TestKit.h"

#include "editor/ChannelStrip.h"
#include "engine/ChannelStripCore.h"
#include "ui/PluginUIResources.h"
#include "ui/PluginUIWidgetRegistry.h"
#include "library/SafeFiles.h"
#include "widgets/VrnCustomComboBox.h"

#include <cstring>
#include <vector>

namespace
{
constexpr float deviceRate = 48000.0f;

// Sets only the identity and the file, so a test adds the settings it is about. The ID 7 comes
// back in the strip's commands, as in "7 REMOVE", and the UUID, new at each call, in the core's
// job name.
TV2DataSets::TrackStructure makeTrack (const juce::URL& file)
{
    TV2DataSets::TrackStructure t;
    t.ID = 7;
    t.UUID = juce::Uuid().toString();
    t.Name = "Bass";
    t.fileURL = file;
    return t;
}

// The name serves as the test suite's name; the classes under test are TVChannelStripCore for the
// audio and TVChannelStrip for the controls.
class ChannelStrip : public testkit::TempHomeTest
{
protected:
    // Uses the same file name at each call, so a test that needs two different files has to write
    // the second one itself.
    juce::File stereoFile (double seconds = 2.0)
    {
        testkit::SineSpec tone;
        tone.seconds = seconds;
        tone.frequency = 330.0;
        return testkit::writeSineFile (scratch().getChildFile ("stereo.wav"), testkit::AudioFileKind::wav, tone);
    }
};

// Compares bytes, not values: 0.0f and -0.0f count as different, so a match means that two ways of
// rendering agree with no tolerance at all.
bool sameBits (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace

//==============================================================================
// Opening the track's file writes its facts into the track, the length
// converted to the device rate; a strip is the size of its controls.
TEST_F (ChannelStrip, WritesTheFileFactsIntoTheTrack)
{
    struct Case
    {
        const char* name;
        testkit::AudioFileKind kind;
        double rate;
        int channels, bits;
        double seconds;
        // Seconds times the device rate of 48000, whatever the file's own rate: 0.5 s at 96 kHz
        // are 48000 frames in the file but 24000 here.
        juce::uint64 deviceLength;
    };
    const Case cases[] {
        { "mono44.wav", testkit::AudioFileKind::wav, 44100.0, 1, 16, 2.0, 96000 },
        { "stereo48.flac", testkit::AudioFileKind::flac, 48000.0, 2, 24, 1.5, 72000 },
        { "quad96.aiff", testkit::AudioFileKind::aiff, 96000.0, 4, 16, 0.5, 24000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testkit::SineSpec tone;
        tone.sampleRate = c.rate;
        tone.numChannels = c.channels;
        tone.bitsPerSample = c.bits;
        tone.seconds = c.seconds;
        auto track = makeTrack (juce::URL (testkit::writeSineFile (scratch().getChildFile (c.name), c.kind, tone)));

        TVChannelStripCore core (&track, deviceRate, 256);
        TVChannelStrip strip (core);
        EXPECT_TRUE (core.fileLoaded);
        EXPECT_EQ (track.fileSampleRate, (float) c.rate);
        EXPECT_EQ (track.fileNumChannels, c.channels);
        EXPECT_EQ (track.fileBitsPerSample, c.bits);
        EXPECT_DOUBLE_EQ (track.lengthSeconds, c.seconds);
        EXPECT_EQ (track.lengthSamples, c.deviceLength);

        EXPECT_EQ (core.getJobName(), "TV2CS_" + track.UUID);
        EXPECT_EQ (strip.getWidth(), 100);
        EXPECT_EQ (strip.getHeight(), 460);
        EXPECT_EQ (strip.noFileContent, nullptr);
        ASSERT_NE (strip.content, nullptr);
        EXPECT_NE (strip.content->xmlUI->getTabContentComponentByTabID ("panel_channelstrip"), nullptr);
    }
}

// A track whose file is missing, unreadable or not local gets the missing-
// file strip over its controls, keeps its stored facts, never starts and
// renders silence through its chain.
TEST_F (ChannelStrip, MissingFileGivesTheNoFileStripAndSilence)
{
    // Begins with the letters of a real WAV file but has no valid header after them, so neither
    // the extension nor the first four bytes are enough to accept it.
    const auto junk = scratch().getChildFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("RIFF but not really"));
    // Puts a readable stereo.wav into the scratch folder. The two web references below end in the
    // same name and must still not be opened.
    stereoFile();

    const juce::URL references[] {
        juce::URL (scratch().getChildFile ("gone.wav")),
        juce::URL (junk),
        juce::URL ("https://example.com/stereo.wav"),
        juce::URL ("http://127.0.0.1:9/stereo.wav"),
    };

    for (const auto& reference : references)
    {
        SCOPED_TRACE (reference.toString (true));
        auto track = makeTrack (reference);
        // These facts don't fit each other: 5.5 s at the device rate would be 264000 samples, not
        // 1234. A failed opening that recalculated one from another would show up just like one
        // that overwrote them.
        track.fileSampleRate = 22050.0f;
        track.lengthSamples = 1234;
        track.lengthSeconds = 5.5;
        track.fileNumChannels = 6;

        TVChannelStripCore core (&track, deviceRate, 128);
        TVChannelStrip strip (core);
        EXPECT_FALSE (core.fileLoaded);
        EXPECT_EQ (track.fileSampleRate, 22050.0f);
        EXPECT_EQ (track.lengthSamples, 1234u);
        EXPECT_EQ (track.lengthSeconds, 5.5);
        EXPECT_EQ (track.fileNumChannels, 6);

        ASSERT_NE (strip.noFileContent, nullptr);
        EXPECT_EQ (strip.noFileContent->getParentComponent(), &strip);
        // In JUCE a higher child index lies nearer the front, so the missing-file strip is drawn
        // over the normal controls and gets the mouse before them.
        EXPECT_GT (strip.getIndexOfChildComponent (strip.noFileContent.get()),
                   strip.getIndexOfChildComponent (strip.content.get()));
        auto* page = strip.noFileContent->xmlUI->getTabContentComponentByTabID ("panel_channelstrip_nofile");
        ASSERT_NE (page, nullptr);

        // The result is the state before the call, which is false for a new strip in any case; the
        // refusal itself shows in isRunning on the next line.
        EXPECT_FALSE (core.setRunning (true));
        EXPECT_FALSE (core.isRunning());
        core.setSamplePositionInSeconds (1.0);

        strip.Update (0);
        core.blockBuffer.clear();
        core.renderBlock (128);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (core.blockBuffer.getMagnitude (c, 0, 128), 0.0f);

        // Starts at 1.0, so the zeros expected below can only come from Process writing them.
        float l = 1.0f, r = 1.0f;
        core.Process (l, r);
        EXPECT_EQ (l, 0.0f);
        EXPECT_EQ (r, 0.0f);
    }
}

// The missing-file strip only names, removes or relinks its track.
TEST_F (ChannelStrip, MissingFileStripCommands)
{
    auto track = makeTrack (juce::URL (scratch().getChildFile ("gone.wav")));
    TVChannelStripCore core (&track, deviceRate, 128);
    TVChannelStrip strip (core);
    ASSERT_NE (strip.noFileContent, nullptr);

    juce::StringArray sent;
    strip.onStripCommand = [&] (int id, const juce::String& command) { sent.add (juce::String (id) + " " + command); };

    auto& report = strip.noFileContent->xmlUI->onValueChanged;
    ASSERT_TRUE (report != nullptr);
    // Calls the handler the strip installed, as if each control had been used. The last two IDs
    // belong to no command here, so the expected text ends with FIND_FILE; the value 0.0 does not
    // hold a command back.
    for (auto id : { "lbl_ChannelName", "btn_ChDel", "btn_FindFile", "sld_Vol", "lbl_Channel" })
        report ({}, id, 0.0);

    EXPECT_EQ (sent.joinIntoString ("|"), "7 NAME|7 REMOVE|7 FIND_FILE");
}

// runJob renders the block size it is given, at most the prepared one, and
// continues seamlessly from block to block; block rendering and Process()
// sample by sample give the same samples.
TEST_F (ChannelStrip, BlocksOfAnySizeGiveWhatProcessGives)
{
    auto track = makeTrack (juce::URL (stereoFile()));
    // With pan, level, both sends and phase all set, a step missing from one of the two ways of
    // rendering changes its samples.
    track.pan = 0.3f;
    track.volume = 0.9f;
    track.sendA = 0.5f;
    track.sendB = 0.25f;
    track.phase = -1.0f;

    constexpr int prepared = 256, total = 3000;
    // Two cores over one track and one file: the settings are shared, but each has its own stream
    // position and fader state, so neither run disturbs the other.
    TVChannelStripCore bySample (&track, deviceRate, prepared), byJob (&track, deviceRate, prepared);

    // Index 0 and 1 hold left and right, 2 and 3 the sends A and B, in the order of the block
    // buffer's channels.
    std::vector<float> expected[4], got[4];
    for (auto* strip : { &bySample, &byJob })
    {
        // Both cores get the same calls in the same order. The fader's smoothing carries over from
        // sample to sample, so a different start would go on into the samples after it.
        strip->Update (0);
        strip->setSamplePositionInSeconds (0.25);
        strip->setRunning (true);
    }

    for (int i = 0; i < total; ++i)
    {
        float l = 0.0f, r = 0.0f;
        bySample.Process (l, r);
        expected[0].push_back (l);
        expected[1].push_back (r);
        // Process returns the stereo pair through its arguments but leaves the sends in members,
        // which have to be read before the next call replaces them.
        expected[2].push_back (bySample.sendAOut);
        expected[3].push_back (bySample.sendBOut);
    }

    // Device blocks of changing sizes; a block larger than prepared renders
    // the prepared size, and what lies beyond a short block stays untouched.
    const int sizes[] { 100, 256, 1000, 7, 0, 64 };
    // One round of the six sizes renders 100 + 256 + 256 + 7 + 0 + 64 = 683 samples. Four rounds
    // make 2732; a block of 100 and one cut down to the remaining 168 then end exactly at 3000.
    for (int b = 0; (int) got[0].size() < total; ++b)
    {
        const auto asked = juce::jmin (sizes[b % 6], total - (int) got[0].size());
        const auto rendered = juce::jmin (asked, prepared);
        // 9.0 marks samples that the job has not written. After a block of 7 it must still stand
        // in samples 7 to 255, and after a block of 0 in all 256.
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::fill (byJob.blockBuffer.getWritePointer (c), 9.0f, prepared);

        // The size is set before the job runs. runJob is called directly instead of through a
        // pool, so the block is complete when it returns.
        byJob.setNumSamplesForJob (asked);
        EXPECT_EQ (byJob.runJob(), juce::ThreadPoolJob::jobHasFinished);

        for (int c = 0; c < 4; ++c)
        {
            const auto* samples = byJob.blockBuffer.getReadPointer (c);
            got[c].insert (got[c].end(), samples, samples + rendered);
            for (int i = rendered; i < prepared; ++i)
                ASSERT_EQ (samples[i], 9.0f) << "sample " << i << " of a block of " << rendered;
        }
    }

    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE (sameBits (expected[c].data(), got[c].data(), total)) << "channel " << c;

    // The sound is there: the fader fades the strip in, the pan and the
    // phase act, the sends are post-fader and mono.
    EXPECT_GT (std::abs (got[0][total - 300]), 0.0f);
    // A pan of 0.3 turns the right side down, so it can't be louder than the left. The 1e-6 keeps
    // the strict comparison true when the sine is at a zero crossing and both samples are close to
    // 0.
    EXPECT_LT (std::abs (got[1][total - 1]), std::abs (got[0][total - 1]) + 1e-6f);
}

// Update writes the track into the controls (without reports) and into the
// signal chain; the touch equaliser edits the chain's bands and reports the
// end of an edit.
TEST_F (ChannelStrip, UpdateWritesTheTrackIntoControlsAndChain)
{
    auto track = makeTrack (juce::URL (stereoFile()));
    track.Name = "Keys";
    track.sendA = 0.25f;
    track.sendB = 0.75f;
    track.pan = 0.25f;
    track.volume = 0.5f;
    track.phase = -1.0f;
    track.toggleMute = track.toggleSolo = track.toggleDyn = track.toggleEq = true;
    track.OutputSubGroup = { 0, 5 };

    TVChannelStripCore core (&track, deviceRate, 256);
    TVChannelStrip strip (core);
    juce::StringArray reports;
    // Takes the place of any handler set before, so a report from a control ends in this list. It
    // has to stay empty: a value written by Update must not look like a user's edit.
    strip.content->xmlUI->onValueChanged = [&] (const juce::String&, const juce::String& id, double) { reports.add (id); };
    juce::StringArray sent;
    strip.onStripCommand = [&] (int, const juce::String& command) { sent.add (command); };

    // The index counts from 0 and the label from 1, so index 4 shows as "5".
    strip.Update (4);
    EXPECT_EQ (core.stripIndex, 4);

    auto& ui = *strip.content->xmlUI;
    if (auto* number = ui.getLabel ("lbl_Channel"))
        EXPECT_EQ (number->getText(), "5");
    if (auto* name = ui.getLabel ("lbl_ChannelName"))
        EXPECT_EQ (name->getText(), "Keys");
    ASSERT_NE (ui.getTabContentComponentByTabID ("panel_channelstrip"), nullptr);
    // The name also becomes the panel's title, which JUCE hands to screen readers.
    EXPECT_EQ (ui.getTabContentComponentByTabID ("panel_channelstrip")->getTitle(), "Keys");

    struct Control
    {
        const char* id;
        double value;
    };
    // The phase is a factor in the track but a switch on the strip: -1.0 shows as a pressed button
    // with the value 1.0, while the chain keeps -1.0.
    for (const auto& c : { Control { "sld_SendA", 0.25 }, Control { "sld_SendB", 0.75 }, Control { "sld_Pan", 0.25 },
                           Control { "sld_Vol", 0.5 }, Control { "btn_Phase", 1.0 }, Control { "btn_Mute", 1.0 },
                           Control { "btn_Solo", 1.0 }, Control { "btn_Dyn", 1.0 }, Control { "btn_Eq", 1.0 } })
        if (ui.getChildComponentByID (c.id) != nullptr)
            EXPECT_NEAR (ui.GetValue (c.id), c.value, 1e-6) << c.id;
    EXPECT_TRUE (reports.isEmpty()) << reports.joinIntoString (",");

    auto* groups = ui.findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, "cmb_GroupOut");
    ASSERT_NE (groups, nullptr);
    // The IDs are the subgroup indices themselves. 0 is a real choice here, unlike in a plain JUCE
    // ComboBox, where it means that nothing is selected.
    EXPECT_EQ (groups->getSelectedIDs(), juce::Array<int> ({ 0, 5 }));

    // Touch sliders: a full-range drag takes at least 400 pixels.
    for (auto id : { "sld_SendA", "sld_Vol" })
        if (auto* slider = dynamic_cast<juce::Slider*> (ui.getChildComponentByID (id)))
            EXPECT_EQ (slider->getMouseDragSensitivity(), 400) << id;

    // Level and mute are kept apart: the volume stays at 0.5 under a mute factor of 0, so the
    // level is still there when the mute is released.
    EXPECT_EQ (core.fader.volume.load(), 0.5f);
    EXPECT_EQ (core.fader.muteFactor.load(), 0.0f);
    // Panning to the left leaves the left gain at 1.0 and lowers only the right, here to half.
    EXPECT_EQ (core.getPanGains(), std::make_pair (1.0f, 0.5f));
    EXPECT_EQ (core.chain.phase.load(), -1.0f);
    EXPECT_EQ (core.chain.sendB.load(), 0.75f);
    EXPECT_TRUE (core.dynamics.dynamicsActive.load());
    EXPECT_TRUE (core.dynamics.parameters.dynamicsOn);
    // The sense is reversed on the way: toggleEq true has to arrive as bypass false.
    EXPECT_FALSE (core.chain.equalizer.bypass.load());

    ASSERT_NE (strip.equalizer, nullptr);
    ASSERT_TRUE (strip.equalizer->onEqBandChanged != nullptr);
    // Called as for a drag of band 2 to 1500 Hz and +4.5 dB. The band changes at once, but no
    // command goes out until the edit ends, which is why "EQ_EDITED" stands alone in the list.
    strip.equalizer->onEqBandChanged (2, 1500.0f, 4.5f);
    EXPECT_EQ (core.chain.equalizer.getBand (2).frequency, 1500.0f);
    EXPECT_EQ (core.chain.equalizer.getBand (2).gainDb, 4.5f);
    strip.equalizer->onEqEditEnd();
    EXPECT_EQ (sent.joinIntoString (","), "EQ_EDITED");
}

// Stopping resets the processing state: started again, the strip fades in
// from silence through the fader smoothing.
TEST_F (ChannelStrip, StopAndStartFadesInAgain)
{
    auto track = makeTrack (juce::URL (stereoFile()));
    TVChannelStripCore strip (&track, deviceRate, 512);
    strip.Update (0);
    strip.setSamplePositionInSeconds (0.0);

    // Returns the state before the call: false at this first start, true at the stop further down.
    EXPECT_FALSE (strip.setRunning (true));
    EXPECT_TRUE (strip.isRunning());
    strip.renderBlock (512);
    strip.renderBlock (512);
    EXPECT_GT (strip.fader.smoothedGain, 0.9f);

    EXPECT_TRUE (strip.setRunning (false));
    EXPECT_FALSE (strip.isRunning());
    // A stopped strip can still be rendered: the sample is silent, but the fader takes one step.
    strip.renderBlock (1);
    EXPECT_EQ (strip.blockBuffer.getSample (0, 0), 0.0f);
    // That step covers a hundredth of the way from 0 to the target. The value shows that stopping
    // put the smoothing back to 0; without that the gain would still be near the 0.9 and more
    // reached above.
    EXPECT_NEAR (strip.fader.smoothedGain, 0.01f * strip.fader.targetGain(), 1e-6f);

    // Started without a new seek, so the stop must leave the stream able to play on.
    strip.setRunning (true);
    strip.renderBlock (512);
    EXPECT_GT (strip.blockBuffer.getMagnitude (0, 0, 512), 0.0f);
}

// A strip destroyed while its streaming thread reads waits for the thread;
// nothing the thread touches goes away first (run this under a sanitizer).
TEST_F (ChannelStrip, DestroyedWhileRefillingEndsCleanly)
{
    // At a device rate of 192 kHz each refill decodes 192000 frames of FLAC.
    testkit::SineSpec tone;
    tone.seconds = 10.0;
    const auto file = testkit::writeSineFile (scratch().getChildFile ("long.flac"), testkit::AudioFileKind::flac, tone);
    auto track = makeTrack (juce::URL (file));

    int destroyedWithRefillPending = 0;
    // The pauses of 0 to 3 ms let the destruction meet the refill at different stages.
    for (int i = 0; i < 20; ++i)
    {
        auto strip = std::make_unique<TVChannelStripCore> (&track, 192000.0f, 512);
        strip->setSamplePositionInSeconds (0.0);
        strip->setRunning (true);
        juce::Thread::sleep (i % 4);

        if (! strip->streamer.isBackBufferReady())
            ++destroyedWithRefillPending;
        strip.reset();
    }
    // At least one strip must have gone while its refill was still pending; otherwise the loop
    // would pass without having tested the wait.
    EXPECT_GT (destroyedWithRefillPending, 0);
}

//==============================================================================
// The strip documents place their widgets where the layout says, with the
// widget types the strip relies on.
TEST_F (ChannelStrip, DocumentsLayOutTheirWidgets)
{
    struct Widget
    {
        // Empty for a widget without an ID: its type and bounds are still compared, but no built
        // component can be looked up for it.
        const char* id;
        const char* type;
        juce::Rectangle<int> bounds;
    };
    struct Document
    {
        const char* file;
        const char* panel;
        std::vector<Widget> widgets;
    };
    // The widgets stand in document order, because the walk below pairs them by index. Bounds are
    // as the document states them and may reach past the strip, as the 400 pixel wide label does
    // in a strip of 100.
    const Document documents[] {
        { "ChannelStrip.xml",
          "panel_channelstrip",
          { { "lbl_Channel", "Label", { 5, 5, 400, 22 } },
            { "btn_ChDel", "SingleImgButton", { 70, 5, 25, 25 } },
            { "sld_SendA", "CustomKnob", { 15, 40, 40, 40 } },
            { "sld_SendB", "CustomKnob", { 15, 85, 40, 40 } },
            { "sld_Pan", "CustomKnob", { 15, 130, 40, 40 } },
            { "sld_Vol", "ImgSlider", { 15, 175, 40, 212 } },
            { "vu", "vuMeter3", { 60, 175, 10, 210 } },
            { "btn_Phase", "SquareButton", { 75, 135, 20, 20 } },
            { "btn_Mute", "SquareButton", { 75, 175, 20, 20 } },
            { "btn_Solo", "SquareButton", { 75, 215, 20, 20 } },
            { "btn_Dyn", "SquareButton", { 75, 255, 20, 20 } },
            { "btn_Eq", "SquareButton", { 75, 295, 20, 20 } },
            { "btn_ChEdit", "SquareButton", { 75, 365, 20, 20 } },
            { "lbl_ChannelName", "Label", { 5, 395, 90, 22 } },
            { "cmb_GroupOut", "CustomComboBox", { 75, 100, 20, 20 } } } },
        { "ChannelStripNoFile.xml",
          "panel_channelstrip_nofile",
          { { "lbl_Channel", "Label", { 5, 5, 400, 22 } },
            { "btn_ChDel", "SingleImgButton", { 70, 5, 25, 25 } },
            { "btn_FindFile", "SingleImgButton", { 34, 214, 32, 32 } },
            { "", "Label", { 5, 264, 90, 22 } },
            { "lbl_ChannelName", "Label", { 5, 395, 90, 22 } } } },
    };

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.file);
        const auto text = PluginUIResources::findDocumentText (d.file);
        // The text is parsed here as plain XML to walk its elements, and again by the PluginUI
        // below, which builds the widgets from it.
        auto xml = SafeFiles::parseXmlText (text);
        ASSERT_NE (xml, nullptr);

        PluginUI ui;
        ui.ParseXmlUI (text);
        EXPECT_EQ (ui.uiName, "Channel Strip");
        EXPECT_EQ (ui.uiCode, "");
        EXPECT_EQ (ui.designWidth, 100);
        EXPECT_EQ (ui.designHeight, 460);
        EXPECT_EQ (ui.getNumWidgets (PluginUIWidgetList::panels), 1);
        EXPECT_NE (ui.getTabContentComponentByTabID (d.panel), nullptr);

        // Walk the parameters as the build does, with the build's own
        // layout evaluation.
        ui.lastX = ui.lastY = ui.lastWidth = ui.lastHeight = 0;
        auto* panel = xml->getChildByName ("MainWindow")->getChildByName ("Panel");
        ASSERT_NE (panel, nullptr);
        size_t index = 0;
        for (auto* p : panel->getChildWithTagNameIterator ("Parameter"))
        {
            // Stops before reading past the list when the document has more parameters than
            // expected; the comparison after the loop catches a document with fewer.
            ASSERT_LT (index, d.widgets.size());
            const auto& expected = d.widgets[index++];
            SCOPED_TRACE (expected.id);
            // Results go back into the UI's last values, which were set to 0 before the loop, so
            // each evaluation finds the state the widget before it left. Axis 0 is horizontal and
            // 1 vertical; a missing attribute counts as position 5 or size 64 by 32.
            ui.lastX = ui.evalPosition (0, p->getStringAttribute ("PosX", "5"));
            ui.lastY = ui.evalPosition (1, p->getStringAttribute ("PosY", "5"));
            ui.lastWidth = ui.evalSize (0, p->getStringAttribute ("Width", "64"));
            ui.lastHeight = ui.evalSize (1, p->getStringAttribute ("Height", "32"));

            EXPECT_EQ (p->getStringAttribute ("ID"), expected.id);
            EXPECT_EQ (p->getStringAttribute ("Type"), expected.type);
            // The type is named twice, as an attribute and as the tag of a child element, and the
            // two must agree.
            EXPECT_NE (p->getChildByName (expected.type), nullptr) << "type element";
            EXPECT_EQ (juce::Rectangle<int> (ui.lastX, ui.lastY, ui.lastWidth, ui.lastHeight), expected.bounds);

            // Widget types that the program has are built where the layout says.
            if (*expected.id != 0 && PluginUIWidgetRegistry::getInstance().find (expected.type) != nullptr)
            {
                auto* widget = ui.getChildComponentByID (expected.id);
                ASSERT_NE (widget, nullptr) << "not built";
                // The same bounds again, this time from the finished component, so a build that
                // moves or resizes a widget after evaluating its layout fails here.
                EXPECT_EQ (widget->getBounds(), expected.bounds);
            }
        }
        EXPECT_EQ (index, d.widgets.size());
    }
}
