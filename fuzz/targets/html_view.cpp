// A page shown by the HTML view, in the desktop or the touch style: the view's
// count of characters must match its editor's, or link ranges drift.
#include "FuzzTarget.h"

#include "widgets/VrnHtmlTextEdit.h"

TOVRANA_FUZZ_TARGET (html_view)
{
    tovrana::fuzz::ByteReader in (data, size);
    const bool touchStyle = in.flag();

    VrnHtmlTextEdit view;
    view.setSize (320, 240);
    if (touchStyle)
        view.setMobileStyle (true);
    // A last run of its own shows where the editor's text really ends.
    view.appendHtml (in.restAsText() + "<b>.</b>");

    int counted = 0;
    for (const auto& run : view.getStyledRuns())
    {
        TOVRANA_FUZZ_CHECK (run.start == counted);
        counted += run.text.length();
    }
    TOVRANA_FUZZ_CHECK (view.getTextLength() == counted);
    return 0;
}
