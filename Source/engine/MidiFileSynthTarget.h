#pragma once

/** What the MIDI-file player's events are played into when the built-in
    General MIDI synthesiser is the MIDI-file output (MidifileOutPortIndex
    "9"). The synthesiser implements it; the processor is given it with
    setMidiFileSynth() and calls it on the audio thread, or on the message
    thread while it holds the callback lock (so never while a block renders).

    Channels are 1 to 16 throughout; keys, controllers and programs 0 to 127;
    pitch-wheel values 0 to 16383.
*/
class MidiFileSynthTarget
{
public:
    virtual ~MidiFileSynthTarget() = default;

    /** A SoundFont is loaded: without one the synthesiser is silent and the
        player's All Notes Off is not passed on. */
    virtual bool isLoaded() const noexcept = 0;

    /** velocity 1 to 127 (the synthesiser plays it as velocity / 127). */
    virtual void NoteOn (int channel, int key, int velocity) noexcept = 0;
    virtual void NoteOff (int channel, int key) noexcept = 0;
    virtual void ControlChange (int channel, int controller, int value) noexcept = 0;
    virtual void ProgramChange (int channel, int program) noexcept = 0;
    virtual void PitchBend (int channel, int value) noexcept = 0;

    /** Releases every voice that plays and is not yet releasing. */
    virtual void AllNotesOff() noexcept = 0;
};
