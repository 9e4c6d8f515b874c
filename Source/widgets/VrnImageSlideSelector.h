#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/WidgetClock.h"

#include <functional>

/** Chooses one of several pictures laid side by side in one filmstrip image:
    the strip is swiped sideways like a carousel, or stepped by tapping the
    20-pixel zones at the left and right edges. It shows exactly one frame;
    300 ms after the strip last moved it snaps to the nearest frame in 500 ms.
    While dragging it reports each new frame index it passes; a single tap on
    an edge zone steps one frame and reports, a double tap jumps to the first
    or last frame without a report.

    A strip of fewer than one frame counts as one frame. Owned by its UI or
    page; message thread only. */
class VrnImageSlideSelector : public juce::Viewport
{
public:
    VrnImageSlideSelector (const juce::Image& filmstrip, int frames);
    ~VrnImageSlideSelector() override;

    /** Makes index the current frame and slides there (50 ms later), without
        a report. Out-of-range indices are limited to the frames. */
    void slideToIndex (int index);

    int getCurrentIndex() const noexcept { return currentIndex; }
    int getNumFrames() const noexcept { return frames; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    int getTargetX() const noexcept { return targetX; }
    bool isSnapping() const noexcept { return animator.isAnimating(); }
    juce::ImageComponent& getFilmstrip() noexcept { return filmstrip; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    /** Reports the frame index the user moved to. */
    std::function<void (int index)> onChange;

    /** A tap in the middle area, with the current index. */
    std::function<void (int index)> onClick;

    bool showArrows = false;
    double minValue = 0.0, maxValue = 1.0;
    juce::Colour arrowColour { 0xFFFFFFFF };

    static constexpr int edgeZone = 20;
    static constexpr int settleMs = 300;
    static constexpr int snapMs = 500;
    static constexpr int stepDelayMs = 50;

private:
    void snapToCurrentFrame();
    void restartSettleTimer (int milliseconds);

    int targetX = 0;
    int currentIndex = 0;
    int frames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
    bool reportNextChange = true;
    juce::ImageComponent filmstrip;
    juce::ComponentAnimator animator;
    WidgetClock::Wait settleWait { [this] { snapToCurrentFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnImageSlideSelector)
};
