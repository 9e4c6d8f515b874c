#include "editor/HelpPage.h"

#include "widgets/VrnHtmlTextEdit.h"

HelpPage::~HelpPage() = default;

void HelpPage::attachViews (EditorWidgets& widgets)
{
    helpView = widgets.find<VrnHtmlTextEdit> ("text_Help", EditorWidgets::Need::optional);
    welcomeView = widgets.find<VrnHtmlTextEdit> ("text_Welcome_HTML", EditorWidgets::Need::optional);
}
