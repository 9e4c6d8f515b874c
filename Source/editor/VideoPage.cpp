#include "editor/VideoPage.h"

#include "editor/PageNavigation.h"
#include "engine/TV2EngineControl.h"

VideoPage::~VideoPage() = default;

/*  The video page's row of the widget-event chain (it stops without a video
    player or a current song); its commands come with the video page. */
void VideoPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes& messages)
{
    routes.addPrefix (UiRow::videoButtons, "btn_VideoEdit",
                      [this, buttons = SuffixBranch (Chain::next)
                                           .onEach ({ "close", "Add", "Remove", "Enable", "DisplaySelect", "BoxSize",
                                                      "Loop" })] (const UiEvent& e)
                      {
                          if (! engine().hasVideoPlayer() || engine().getCurrentSong() == nullptr)
                              return Chain::stop;
                          return buttons (e);
                      });

    messages.add (EditorMessage::ResumeVideo, [this] (const juce::String&)
    {
        if (engine().hasVideoPlayer() && navigation().getCurrentPageID() == "panel_video")
            ShowVideo (false, false);
    });
}

void VideoPage::ShowVideo (bool, bool) {}
