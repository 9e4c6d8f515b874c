#include "editor/Packages.h"

Packages::~Packages() = default;

void Packages::DownloadDemoSetList() {}

void Packages::registerRoutes (UiEventRoutes&, EditorMessageRoutes& messages)
{
    messages.add (EditorMessage::CloseDownloader, [this] (const juce::String&)
    {
        if (downloaderPanel != nullptr)
            juce::Desktop::getInstance().getAnimator().fadeOut (downloaderPanel, 200);
    });
}
