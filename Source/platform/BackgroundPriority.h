#pragma once

/** Work that must not take the processor from the audio: the calling thread
    (and the threads it starts afterwards, which inherit it on Linux) gets
    the system's lower scheduling weight for background work, so that it
    yields to the engine's threads whenever both want a core. Ordinary users
    may lower a thread's priority; nothing happens where the system refuses.
*/
namespace BackgroundPriority
{
/** How far the "nice" level is raised: the other threads of the program get
    about ten times the processor time of such a thread while both are busy. */
constexpr int niceSteps = 10;

/** Lowers the calling thread's priority by niceSteps (to the lowest at most);
    false when the system refused. */
bool lowerCallingThread() noexcept;

/** The calling thread's nice level (0 for normal priority). */
int ofCallingThread() noexcept;
} // namespace BackgroundPriority
