#pragma once

#include "editor/EditorFeature.h"

/** The video page: the song's video in its box or at full size, and on an
    external display. Owned by the editor; message thread only. */
class VideoPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~VideoPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE (VideoPage)
};
