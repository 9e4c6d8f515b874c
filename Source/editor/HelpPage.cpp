#include "editor/HelpPage.h"

#include "widgets/VrnHtmlTextEdit.h"

HelpPage::~HelpPage() = default;

/*  The help page's row: any btn_Help ID ends the dispatch; the browser's
    commands come with the help page. */
void HelpPage::registerRoutes (UiEventRoutes& routes, EditorMessageRoutes&)
{
    routes.addPrefix (UiRow::help, "btn_Help", SuffixBranch (Chain::stop).onEach ({ "close", "search", "next", "back" }));
}

void HelpPage::attachViews (EditorWidgets& widgets)
{
    helpView = widgets.find<VrnHtmlTextEdit> ("text_Help", EditorWidgets::Need::optional);
    welcomeView = widgets.find<VrnHtmlTextEdit> ("text_Welcome_HTML", EditorWidgets::Need::optional);
}
