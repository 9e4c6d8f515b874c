/*
 * Maps a value to a filmstrip frame in setValue() and draws that frame in paint(), which does no
 * calculation of its own.
 */
#include "widgets/ImgAnimation.h"

#include "widgets/Filmstrip.h"

ImgAnimation::ImgAnimation (const juce::Image& strip, int numFrames)
    : filmstrip (strip), frames (Filmstrip::frameCount (numFrames)),
      frameWidth (strip.isValid() ? strip.getWidth() : 0), frameHeight (Filmstrip::frameHeightOf (strip, numFrames))
{
}

ImgAnimation::~ImgAnimation() = default;

void ImgAnimation::setValue (float v)
{
    value = v;
    // With 5 frames, 0.5 gives frame 2; 1.5 gives 5 from frameFor() and is limited to 4.
    currentFrame = juce::jlimit (0, frames - 1, Filmstrip::frameFor (v, frames));

    if (frames >= 2)
        repaint();
}

void ImgAnimation::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid())
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    Filmstrip::drawFrame (g, filmstrip, currentFrame, frameWidth, frameHeight);
}
