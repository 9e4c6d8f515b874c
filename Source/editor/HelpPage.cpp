#include "editor/HelpPage.h"

#include "widgets/VrnHtmlTextEdit.h"

HelpPage::~HelpPage() = default;

/*  The help page's row: any btn_Help ID ends the dispatch; the browser's
    commands come with the help page. */
void HelpPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    const auto nothing = [] (const UiEvent&) {};
    routes.addPrefix (UiRow::help, "btn_Help",
                      SuffixBranch (Chain::stop)
                          .on ("close", nothing)
                          .on ("search", nothing)
                          .on ("next", nothing)
                          .on ("back", nothing));
}

void HelpPage::attachViews (EditorWidgets& widgets)
{
    helpView = widgets.find<VrnHtmlTextEdit> ("text_Help", EditorWidgets::Need::optional);
    welcomeView = widgets.find<VrnHtmlTextEdit> ("text_Welcome_HTML", EditorWidgets::Need::optional);
}
