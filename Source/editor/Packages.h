#pragma once

#include "editor/EditorFeature.h"

/** Songs and set lists exchanged as packages, unpacked set-list folders
    imported, and the demo set list downloaded. Owned by the editor; message
    thread only. */
class Packages : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~Packages() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Asks before downloading the demo set list, then downloads, unpacks and
        imports it behind its progress panel; comes with the packages. */
    void DownloadDemoSetList();

    /** The demo download's progress panel while it shows; null otherwise. */
    juce::Component* downloaderPanel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (Packages)
};
