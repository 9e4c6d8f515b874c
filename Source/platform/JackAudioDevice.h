#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <pthread.h>

/** The JACK device type ("JACK") of the program's device manager, used in
    place of the framework's own.

    Why the program has its own: when a JACK client is deactivated (closing
    the device: quitting, choosing another device, rate or buffer size), the
    JACK client library ends the client's process thread with an
    asynchronous cancel, at once, without waiting for a cycle that the
    thread is still running late (a busy machine, a server without realtime
    scheduling). An asynchronous cancel unwinds the thread from whatever
    instruction it is at, and C++ code with cleanups or noexcept functions
    cannot be unwound from an arbitrary instruction: the process ends with
    std::terminate. The framework's device runs its own C++ code on that
    thread between the program's blocks, so closing it could end the
    program.

    Here the thread runs only plain code, with nothing to unwind, whenever
    the device could be closed: a block of the device's callback runs only
    while the callback is attached, and stop() (which close() calls before
    deactivating) waits until no block is under way and none can start. The
    JACK notification thread, ended the same way when the client closes, is
    kept out of the framework's code by the same kind of gate.

    Devices are the JACK clients that have ports (the output devices are the
    clients with input ports, such as "system"); the program's client,
    clientName, registers one port per channel of the chosen device ("in_1",
    "out_1", ...) and connects the chosen channels to it. Without the JACK
    library the type lists no device. Message thread, like every device
    type. */
std::unique_ptr<juce::AudioIODeviceType> makeJackAudioDeviceType (const juce::String& clientName);

/** How the JACK client library starts its threads in this program (given
    to it when the library is loaded): it returns only once the new thread
    has begun.

    Why: opening a client starts the library's log and notification threads,
    activating it the process thread, and the library waits about a second
    for each to begin. A busy machine can run a new thread later than that;
    the library then gives up on it, and a log thread left behind runs on
    what the library has freed meanwhile, which hangs or crashes the program
    (a notification thread left behind only fails the open). Waiting here
    until the thread runs, however long the machine takes, the library never
    sees a thread begin late. Called on the thread that opens or activates
    the client; public for tests that put another starter in its place. */
int startJackClientThread (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                           void* argument);
