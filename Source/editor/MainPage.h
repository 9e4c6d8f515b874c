#pragma once

#include "editor/EditorFeature.h"

/** The main page: the song list, the page buttons of the main page (lock, video, MIDI file, help), pitch and speed, the position labels and the transport.
    Its rows of the widget-event chain (main page buttons, song list, pitch and speed, position labels, transport, quick guide, demo download) are added in registerRoutes().
    Owned by the editor; message thread only. */
class MainPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MainPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MainPage)
};
