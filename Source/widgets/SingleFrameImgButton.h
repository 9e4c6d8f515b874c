#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A plain picture that acts as a button: it draws its image stretched to its
    bounds and calls onClick when a press is released without having moved.
    There is no press feedback; the owner sets the component's alpha for the
    picture's opacity. Owned by its parent UI; message thread only. */
class SingleFrameImgButton : public juce::Component
{
public:
    explicit SingleFrameImgButton (const juce::Image& image);
    ~SingleFrameImgButton() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::Image& getImage() const noexcept { return image; }

    /** Called for an accepted click; may be empty. */
    std::function<void()> onClick;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleFrameImgButton)
};
