#pragma once

#include "editor/EditorFeature.h"

/** The video page: the song's video in its box or at full size, and on an
    external display. Owned by the editor; message thread only. */
class VideoPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~VideoPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Shows the song's video in its box (fullSize false) or at full size;
        comes with the video page. */
    void ShowVideo (bool fullSize, bool animate);

private:
    JUCE_DECLARE_NON_COPYABLE (VideoPage)
};
