#pragma once

#include "editor/EditorFeature.h"

/** The main page: the song list, the lock, video, MIDI-file and help
    buttons, pitch and speed, the position labels, the transport, the quick
    guide and the demo download. Its rows of the widget-event chain go in
    registerRoutes(). Owned by the editor; message thread only. */
class MainPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MainPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MainPage)
};
