#pragma once

#include "editor/EditorFeature.h"

class VrnHtmlTextEdit;

/** The help browser (the help pages with their links, history and search)
    and the quick guide. Owned by the editor; message thread only. */
class HelpPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~HelpPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** Takes the help page's and the quick guide's HTML views (either may be
        missing) and sets their links to the browser. */
    void attachViews (EditorWidgets& widgets);

    VrnHtmlTextEdit* helpView = nullptr;    // text_Help
    VrnHtmlTextEdit* welcomeView = nullptr; // text_Welcome_HTML

private:
    JUCE_DECLARE_NON_COPYABLE (HelpPage)
};
