#pragma once

#include <algorithm>
#include <type_traits>
#include <utility>

namespace WavefrontDetail
{
template <typename Step, int... k>
inline void runAll (Step& step, int i, std::integer_sequence<int, k...>) noexcept
{
    (step (std::integral_constant<int, k> {}, i - k), ...);
}

template <typename Step, int... k>
inline void runRange (Step& step, int i, int first, int last, std::integer_sequence<int, k...>) noexcept
{
    ((k >= first && k <= last ? (void) step (std::integral_constant<int, k> {}, i - k) : void()), ...);
}
} // namespace WavefrontDetail

/** Runs a chain of stages over a block as a wavefront.

    When each stage keeps its own state from one frame to the next and takes
    its input only from the stage before it for the same frame, one frame's way
    through all the stages is a long chain of dependent operations, while the
    stages hardly depend on each other. Step i of the wavefront moves stage k on
    to frame i - k, so the stages of one step are independent and the processor
    overlaps them. Every stage still sees its frames in order, so the result is
    the same, to the bit, as taking each frame through all the stages in turn.

    step (std::integral_constant<int, k>, frame) runs stage k on one frame.
*/
template <int numStages, typename Step>
inline void runAsWavefront (int numFrames, Step&& step) noexcept
{
    static_assert (numStages >= 1);
    using Stages = std::make_integer_sequence<int, numStages>;

    const auto numSteps = numFrames + numStages - 1;
    int i = 0;
    for (; i < std::min (numStages - 1, numSteps); ++i)
        WavefrontDetail::runRange (step, i, std::max (0, i - numFrames + 1), std::min (numStages - 1, i), Stages {});

    for (; i < numFrames; ++i)
        WavefrontDetail::runAll (step, i, Stages {});

    for (; i < numSteps; ++i)
        WavefrontDetail::runRange (step, i, i - numFrames + 1, numStages - 1, Stages {});
}
