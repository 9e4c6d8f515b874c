#pragma once

// The mixer page's fixture: the editor over a processor prepared for 48 kHz
// and an 8-channel device, a current set list with one song, generated
// stems, and helpers to reach the strips and the lists.

#include "editor/EditorTestSupport.h"

#include "editor/ChannelStrip.h"
#include "editor/MixerPage.h"
#include "editor/SubGroup.h"
#include "engine/ChannelStripCore.h"
#include "engine/SubGroupCore.h"
#include "widgets/NativeMessageBoxes.h"
#include "widgets/VrnCustomComboBox.h"
#include "widgets/VrnDialogWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace editortest
{
/** Stands in for the platform's message boxes: records the questions and
    keeps the answer callback of the last one for the test to call. */
struct RecordingMessageBoxes : NativeMessageBoxes
{
    void showMessage (Icon, const juce::String& title, const juce::String& text, juce::Component*) override
    {
        messages.add (title);
        texts.add (text);
    }

    void askOkCancel (const juce::String& title, const juce::String&, juce::Component*,
                      std::function<void (bool)> onResult) override
    {
        questions.add (title);
        answer = std::move (onResult);
    }

    juce::StringArray messages, texts, questions;
    std::function<void (bool)> answer;
};

class MixerTest : public EditorTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int deviceChannels = 8;

    /** The editor over a processor prepared for 48 kHz and an 8-channel
        device, with a current set list holding one song (not yet selected). */
    void openWithSong (const juce::String& name = "Opener")
    {
        open();
        editor->getDialog().setNativeMessageBoxes (&boxes);
        processor->prepareToPlay (rate, blockSize);
        testkit::pumpFor (20); // the rebuild that audio preparation asks for, done now
        processor->numDeviceOutputs = deviceChannels;
        processor->addNewSetList ("Gig");
        TV2DataSets::SongStructure s;
        s.ID = 1;
        s.UUID = juce::Uuid().toString();
        s.Name = name;
        song = &processor->setLists.getLast().songs.add (std::move (s));
    }

    juce::File stem (const juce::String& fileName, double seconds = 2.0)
    {
        testkit::SineSpec tone;
        tone.sampleRate = rate;
        tone.seconds = seconds;
        tone.frequency = 440.0;
        return testkit::writeSineFile (scratch().getChildFile (fileName), testkit::AudioFileKind::wav, tone);
    }

    TV2DataSets::TrackStructure& addTrack (const juce::String& name, int position, const juce::File& file)
    {
        TV2DataSets::TrackStructure t;
        t.ID = song->tracks.size() + 1;
        t.Position = position;
        t.UUID = juce::Uuid().toString();
        t.Name = name;
        t.fileURL = juce::URL (file);
        return song->tracks.add (std::move (t));
    }

    /** Selects the song and rebuilds the page, as choosing the song does. */
    void showSong()
    {
        processor->selectSongByID (song->ID);
        mixer().CreateMixer();
    }

    MixerPage& mixer() const { return *pages().mixer; }

    TVChannelStrip& strip (int index) const { return *mixer().channelStrips[index]; }

    static PluginUI& controls (TVChannelStrip& s) { return *s.content->xmlUI; }

    VrnCustomComboBox& list (const juce::String& id) const
    {
        auto* box = ui().findWidget<VrnCustomComboBox> ({ PluginUIWidgetList::customComboBoxes }, id);
        if (box == nullptr)
            throw std::runtime_error (("no list " + id).toStdString());
        return *box;
    }

    /** A widget change reported as the user's, through the editor's chain. */
    void operate (const juce::String& id, double value) { editor->dispatchUiEvent ({}, id, value); }

    /** One device block, with the queued engine requests carried out. */
    juce::AudioBuffer<float> render()
    {
        juce::AudioBuffer<float> block (deviceChannels, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        processor->messageQueue.deliverPending();
        return block;
    }

    TV2DataSets::SongStructure* song = nullptr;
    RecordingMessageBoxes boxes;
};
} // namespace editortest
