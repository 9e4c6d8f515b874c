// The HTML text view: what text and styles a page produces, links and the
// launcher, inline images, the limits on values taken from pages, and search.
#include <gtest/gtest.h>

#include "platform/UrlLauncher.h"
#include "support/SyntheticMouse.h"
#include "support/TestKit.h"
#include "widgets/VrnHtmlTextEdit.h"

namespace
{
// Takes the place of the real launcher, so that clicking a web link in a test records the address
// and opens no browser.
struct RecordingLauncher : UrlLauncher
{
    bool openUrl (const juce::String& url) override
    {
        opened.add (url);
        return true;
    }

    juce::StringArray opened;
};

// Gives the view its size before any page is added, then starts an empty document and appends the
// page. Tests that need another style set before the page is laid out build their view by hand
// instead.
std::unique_ptr<VrnHtmlTextEdit> makeView (const juce::String& html, int width = 600, int height = 400)
{
    auto view = std::make_unique<VrnHtmlTextEdit>();
    view->setSize (width, height);
    view->Reset (true);
    view->appendHtml (html);
    return view;
}

// The temporary view lives until the end of the statement, long enough for its text to be copied
// out.
juce::String shownText (const juce::String& html)
{
    return makeView (html)->textEditor->getText();
}

/** The style of the first inserted run that contains needle. */
const VrnHtmlTextEdit::StyledRun* runWith (const VrnHtmlTextEdit& view, const juce::String& needle)
{
    // The result points into the view's own list, so the caller has to keep the view alive and
    // unchanged while using it. As the first match wins, a needle must not also occur in an
    // earlier run of the page.
    for (const auto& run : view.getStyledRuns())
        if (run.text.contains (needle))
            return &run;

    return nullptr;
}

// Makes line breaks readable in failure messages. Expected and actual text both go through it, so
// the comparison itself is not affected.
juce::String visible (juce::String s)
{
    return s.replace ("\n", "\\n");
}
} // namespace

//==============================================================================
TEST (VrnHtmlTextEdit, TextOfPages)
{
    struct Case { const char* html; const char* shown; };
    // In "a \nb" the space and the line break each give a space, so two remain, whereas "\r\n"
    // gives one. A tab disappears in normal text but becomes three spaces in a preformatted block,
    // where tags and entities also stay as written. Everything from & to the next semicolon counts
    // as one entity and is dropped if unknown, which is why "a&b c;d" leaves "ad".
    const Case cases[] = {
        // White space: runs collapse, line breaks read as spaces, nothing
        // follows a line break at the start of a line.
        { "a  b", "a b" },
        { "a\nb", "a b" },
        { "a \nb", "a  b" },
        { "a\r\nb\tc", "a bc" },
        { "x<br>  y", "x\ny" },
        { "x<p>\n y", "x\ny" },
        { "x</p>  y", "x\ny" },
        { "<h2>T</h2>  y", "T\n\ny" },
        { "<ul><li>a</ul>  y", "\n  - a\ny" },
        // Line-break tags: exact case, and only with a space after the word.
        { "a<br />b", "a\nb" },
        { "a<BR >b", "a\nb" },
        { "a<br/>b", "ab" },
        { "a<BR>b", "ab" },
        { "a<P>b", "ab" },
        // Entities.
        { "&gt;&#65;&copy;x", ">Ax" },
        { "&laquo;&raquo;|&nbsp;|&amp;&quot;&lt;", "\xc2\xab\xc2\xbb| |&\"<" },
        { "a&b c;d", "ad" },
        // Comments, lists, headings, preformatted blocks.
        { "<!-- a > b -->text", "text" },
        { "<ol><li>a<li>b</ol>", "\n  1. a\n  2. b\n" },
        { "<h3>Title</h3>Text", "Title\n\nText" },
        { "<pre>a\tb</pre>x", "a   bx" },
        { "<pre><b>x</b> &amp;  y</PRE>z", "<b>x</b> &amp;  yz" },
        { "<unknown attr=\"1\">u</unknown>", "u" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (visible (c.html));
        // Both strings are decoded as UTF-8 because the expected guillemets are written as raw
        // UTF-8 bytes, which the plain juce::String constructor does not accept.
        EXPECT_EQ (visible (shownText (juce::String::fromUTF8 (c.html))), visible (juce::String::fromUTF8 (c.shown)));
    }
}

TEST (VrnHtmlTextEdit, CharacterReferencesOutsideUnicodeAreDropped)
{
    // 1114111 is 0x10FFFF, the last Unicode code point, so it is still kept.
    EXPECT_EQ (shownText ("a&#1114111;b"), "a" + juce::String::charToString ((juce::juce_wchar) 0x10FFFF) + "b");

    // In turn: one past the last code point, the first surrogate (0xD800), a number too large for
    // 64 bits, zero, which would end a string, no digits at all, and the hexadecimal form. Each is
    // removed as a whole and leaves its neighbours in place.
    for (auto* html : { "a&#1114112;b", "a&#55296;b", "a&#99999999999999999999999;b", "a&#0;b", "a&#;b", "a&#x41;b" })
    {
        SCOPED_TRACE (html);
        EXPECT_EQ (shownText (html), "ab");
    }
}

TEST (VrnHtmlTextEdit, StylesOfRuns)
{
    const auto white = juce::Colour (0xFFFFFFFF);
    const auto yellow = juce::Colour (0xFFFFFF00);
    // Asked of JUCE instead of spelled out, so that the expectation is the same name the library
    // uses for its default fixed-width font.
    const auto mono = juce::Font::getDefaultMonospacedFontName();

    struct Case
    {
        const char* html;
        const char* needle;
        float height;
        int flags;
        juce::Colour colour;
        // Only the cases that expect another typeface need to name one.
        juce::String typeface = "Verdana";
    };

    // Sizes are relative to the default height of 18: small gives 18 * 0.75 = 13.5 and big gives
    // 18 * 1.25 = 22.5. A colour of eight digits starts with its opacity, and 80 arrives as 7F.
    // Pages that appear more than once are checked at different words, to show that a style begins
    // at its tag and that the earlier one returns after the closing tag.
    const Case cases[] = {
        { "plain", "plain", 18.0f, 0, white },
        { "<b>B</b>", "B", 18.0f, juce::Font::bold, white },
        { "<b>B</b>n", "n", 18.0f, 0, white },
        { "<B>x", "x", 18.0f, 0, white },
        { "</b>x", "x", 18.0f, 0, white },
        { "<strong><i>s</i></strong>", "s", 18.0f, juce::Font::bold | juce::Font::italic, white },
        { "<u>u</u>", "u", 18.0f, juce::Font::underlined, white },
        // A link underlines in the link colour and ends bold text.
        { "<b>x <a href=\"k\">y</a> z</b>", "x", 18.0f, juce::Font::bold, white },
        { "<b>x <a href=\"k\">y</a> z</b>", "y", 18.0f, juce::Font::underlined, yellow },
        { "<b>x <a href=\"k\">y</a> z</b>", "z", 18.0f, 0, white },
        { "<h3>Title</h3>Text", "Title", 28.0f, 0, white },
        { "<h3>Title</h3>Text", "Text", 18.0f, 0, white },
        { "<h1>A</h1>", "A", 36.0f, 0, white },
        { "<h2 id=\"x\">T</h2>", "T", 40.0f, 0, white },
        { "<small>s</small>", "s", 13.5f, 0, white },
        { "<big>s</big>", "s", 22.5f, 0, white },
        { "<font color=\"#FF0000\">r</font>", "r", 18.0f, 0, juce::Colour (0xFFFF0000) },
        { "<font color=\"80FF0000\">r</font>", "r", 18.0f, 0, juce::Colour (0x7FFF0000) },
        { "<font color=\"#FF0000\">r</font>w", "w", 18.0f, 0, white },
        { "<font size=\"30\" face=\"Serif\">s</font>", "s", 30.0f, 0, white, "Serif" },
        { "<font size=\"30\">s</font>t", "t", 18.0f, 0, white },
        { "<span style=\"font-size:24px; color:#00FF00; font-weight:bold\">s</span>t", "s", 24.0f,
          juce::Font::bold, juce::Colour (0xFF00FF00) },
        { "<span style=\"font-size:24px; color:#00FF00; font-weight:bold\">s</span>t", "t", 18.0f, 0, white },
        { "<span style=\"text-decoration: underline; font-family: 'Serif'\">s</span>", "s", 18.0f,
          juce::Font::underlined, white, "Serif" },
        { "<p style=\"color:#0000FF\">b</p>", "b", 18.0f, 0, juce::Colour (0xFF0000FF) },
        { "<pre>code</pre>", "code", 12.0f, 0, white, mono },
        { "<font size=\"30\"><pre>code</pre>after", "after", 30.0f, 0, white },
        // Values outside what a page may ask for are limited; values that are
        // not in double quotes, or whose closing quote is missing, read empty.
        { "<font size=\"0\">s", "s", 1.0f, 0, white },
        { "<font size=\"-7\">s", "s", 1.0f, 0, white },
        { "<font size=30>s", "s", 1.0f, 0, white },
        { "<font size=\"1e300\">s", "s", 400.0f, 0, white },
        { "<font size=\"99999999999\">s", "s", 400.0f, 0, white },
        { "<span style=\"font-size:0px\">s", "s", 1.0f, 0, white },
        { "<font color=\"#FF0000>s", "s", 18.0f, 0, juce::Colour (0xFF000000) },
        { "<font color=#FF0000>s", "s", 18.0f, 0, juce::Colour (0xFF000000) },
    };

    for (const auto& c : cases)
    {
        // The needle is part of the trace because several cases share the same page.
        SCOPED_TRACE (juce::String (c.html) + "  [" + c.needle + "]");
        // Kept in a variable because the run found next points into this view.
        const auto view = makeView (c.html);
        const auto* run = runWith (*view, c.needle);
        // Has to be an ASSERT: the lines below read through the pointer.
        ASSERT_NE (run, nullptr);
        EXPECT_FLOAT_EQ (run->font.getHeight(), c.height);
        // Compares the whole set of flags, so a style left over from an earlier tag fails as well
        // as a missing one.
        EXPECT_EQ (run->font.getStyleFlags(), c.flags);
        EXPECT_EQ (run->colour, c.colour);
        EXPECT_EQ (run->font.getTypefaceName(), c.typeface);
    }
}

TEST (VrnHtmlTextEdit, LinksRecordTheirTargetAndCharacters)
{
    const auto view = makeView ("ab<a href=\"help2.htm\">cd</a> <a href=\"k\" target=\"_blank\">e</a>");
    // A reference to the view's own list, so the checks further down see the link added by the
    // second appendHtml() and not an old copy.
    const auto& links = view->getHyperLinks();

    ASSERT_EQ (links.size(), 2);
    EXPECT_EQ (links[0].url, "help2.htm");
    // Positions count shown characters only, not tags, and the end is exclusive: "ab" takes 0 and
    // 1, "cd" takes 2 and 3, the space is 4 and "e" is 5.
    EXPECT_EQ (links[0].range, juce::Range<int> (2, 4));
    EXPECT_EQ (links[1].url, "k target=_blank");
    EXPECT_EQ (links[1].range, juce::Range<int> (5, 6));

    // A further call continues the document and its character count.
    view->appendHtml ("xy<a href=\"z\">w</a>");
    ASSERT_EQ (links.size(), 3);
    // The first call left six characters, "abcd e", so "xy" takes 6 and 7 and the link starts at
    // 8.
    EXPECT_EQ (links[2].range, juce::Range<int> (8, 9));
    EXPECT_EQ (view->textEditor->getText(), "abcd exyw");

    view->Reset (true);
    EXPECT_TRUE (view->getHyperLinks().isEmpty());
    // The character count has to go back to zero together with the links, or the ranges of the
    // next page would start too far along.
    EXPECT_EQ (view->getTextLength(), 0);
}

// A lone carriage return before a list item joined the item's line break in
// the editor ("\r\n" is one character there) while the view counted two, so
// every later link pointed one character off; in both styles.
TEST (VrnHtmlTextEdit, LinkRangesMatchTheEditorsTextAfterCarriageReturns)
{
    for (const auto touch : { false, true })
    {
        SCOPED_TRACE (touch ? "touch" : "desktop");
        auto view = std::make_unique<VrnHtmlTextEdit>();
        view->setSize (600, 400);
        // The style is chosen before Reset() and appendHtml(), so the page is built in it from the
        // start. That is why makeView() is not used here.
        view->setMobileStyle (touch);
        view->Reset (true);
        // Puts a carriage return before each list item, a "\r\n" before a line break tag and a
        // lone one at the very end. The second link can only be right if nothing before it was
        // miscounted.
        view->appendHtml ("text\r<li><a href=\"a\">first</a>\r<li><b><a href=\"b\">second</a></b>\r\n<br>x\r");

        const auto shown = view->textEditor->getText();
        ASSERT_EQ (view->getHyperLinks().size(), 2);
        // Cuts the word out of the editor's text using the range the view recorded, so the two
        // ways of counting are checked against each other and not against fixed numbers.
        EXPECT_EQ (shown.substring (view->getHyperLinks()[0].range.getStart(), view->getHyperLinks()[0].range.getEnd()), "first");
        EXPECT_EQ (shown.substring (view->getHyperLinks()[1].range.getStart(), view->getHyperLinks()[1].range.getEnd()), "second");
        // Also covers the carriage return at the end, which no link follows.
        EXPECT_EQ (view->getTextLength(), shown.length());
    }
}

//==============================================================================
TEST (VrnHtmlTextEdit, ClickingLinksGoesToTheCallbackOrTheLauncher)
{
    auto view = makeView ("Read <a href=\"help2.htm\">page two</a> or <a href=\"https://example.org/x\">the site</a> now.");
    RecordingLauncher launcher;
    view->setUrlLauncher (&launcher);

    juce::StringArray clicked;
    view->onLinkClicked = [&] (const juce::String& target) { clicked.add (target); };

    testkit::ScopedWindow window (*view);
    testkit::SyntheticMouse mouse (*view);

    // Finds the point to click for a word. It takes the word's second character, so that the point
    // lies inside the link and not on its edge, and converts from the editor's coordinates to the
    // view's, which the mouse uses. Only the first occurrence is found, so each word used must not
    // appear earlier in the text.
    const auto centreOf = [&] (const juce::String& word)
    {
        const auto index = view->textEditor->getText().indexOf (word) + 1;
        const auto box = view->textEditor->getTextBounds ({ index, index + 1 }).getBounds();
        return view->getLocalPoint (view->textEditor.get(), box.getCentre()).toFloat();
    };

    mouse.click (centreOf ("page two"));
    EXPECT_EQ (clicked, juce::StringArray ("help2.htm"));
    // A target that is not a web address goes to the callback alone.
    EXPECT_TRUE (launcher.opened.isEmpty());

    // A pause, so that the next click is a single click of its own and not the second half of a
    // double click.
    mouse.advance (1000);
    mouse.click (centreOf ("the site"));
    EXPECT_EQ (launcher.opened, juce::StringArray ("https://example.org/x"));
    // Still one entry: the web address went to the launcher and not to the callback as well.
    EXPECT_EQ (clicked.size(), 1);

    mouse.advance (1000);
    mouse.click (centreOf ("Read"));
    mouse.advance (1000);
    mouse.click (centreOf ("now"));
    // Neither count has changed, so clicks on the plain text before and after the links had no
    // effect.
    EXPECT_EQ (clicked.size(), 1);
    EXPECT_EQ (launcher.opened.size(), 1);

    // Hovering a web link shows its address beside the pointer; hovering a
    // page link or plain text does not.
    const auto overSite = centreOf ("the site");
    mouse.move (overSite);
    EXPECT_TRUE (view->isTooltipVisible());
    EXPECT_EQ (view->getTooltipText(), "https://example.org/x");
    // The box is placed 15 pixels to the right of and below the pointer, so the pointer does not
    // cover the address.
    EXPECT_EQ (view->getTooltipPosition(), overSite.toInt() + juce::Point<int> (15, 15));
    // The cursor is read from the editor, the child component that lies under the pointer.
    EXPECT_EQ (view->textEditor->getMouseCursor(), juce::MouseCursor::PointingHandCursor);

    // Coming straight from the web link, this move has to hide the address box and put the normal
    // cursor back.
    mouse.move (centreOf ("Read"));
    EXPECT_FALSE (view->isTooltipVisible());
    EXPECT_EQ (view->textEditor->getMouseCursor(), juce::MouseCursor::NormalCursor);

    // A page link gets the hand cursor but no address box, so the two cannot depend on the same
    // condition.
    mouse.move (centreOf ("page two"));
    EXPECT_FALSE (view->isTooltipVisible());
    EXPECT_EQ (view->textEditor->getMouseCursor(), juce::MouseCursor::PointingHandCursor);
}

TEST (VrnHtmlTextEdit, AddressBoxStaysInsideTheView)
{
    // A view this small has too little room for the long address at the usual offset from the
    // pointer, so the box has to be moved to fit.
    auto view = makeView ("<a href=\"https://example.org/a/rather/long/address/that/needs/room\">link</a>", 300, 60);
    testkit::ScopedWindow window (*view);
    testkit::SyntheticMouse mouse (*view);

    // The bounds of the "i" in "link", a point well inside the link.
    const auto box = view->textEditor->getTextBounds ({ 1, 2 }).getBounds();
    mouse.move (view->getLocalPoint (view->textEditor.get(), box.getCentre()).toFloat());
    ASSERT_TRUE (view->isTooltipVisible());

    // Starts out fully transparent and has the size of the view, so any opaque colour found in it
    // was painted by the view.
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    juce::Graphics g (image);
    view->paintEntireComponent (g, false);

    const auto corner = view->getTooltipPosition();
    EXPECT_GE (corner.x, 0);
    // Leaves 25 pixels below the corner for the box: in a view 60 high, its top may be at 35 at
    // most.
    EXPECT_LE (corner.y, 60 - 25);
    // A point just inside the left edge of the box has its background colour, so the box is really
    // painted at the position it reports.
    EXPECT_EQ (image.getPixelAt (corner.x + 3, corner.y + 12), juce::Colour (0xFFF5F5DC));
}

//==============================================================================
class VrnHtmlTextEditImages : public testkit::TempHomeTest
{
protected:
    // Runs the base class first because scratch() belongs to it. The pages folder then becomes the
    // working directory, against which the tests' relative image names are resolved. Beside a good
    // picture there is one a level above the folder and one that is only text under a .png name.
    void SetUp() override
    {
        testkit::TempHomeTest::SetUp();
        // Has to be read before the working directory is changed. It belongs to the whole process,
        // so later tests would otherwise inherit this folder.
        previousFolder = juce::File::getCurrentWorkingDirectory();
        pageFolder = scratch().getChildFile ("pages");
        ASSERT_TRUE (pageFolder.createDirectory().wasOk());
        ASSERT_TRUE (pageFolder.setAsCurrentWorkingDirectory());

        writePng (pageFolder.getChildFile ("pic.png"), 400, 100);
        writePng (scratch().getChildFile ("outside.png"), 10, 10);
        pageFolder.getChildFile ("broken.png").replaceWithText ("not an image");
    }

    // Leaves the pages folder before the base class cleans up, the reverse of the order in
    // SetUp().
    void TearDown() override
    {
        previousFolder.setAsCurrentWorkingDirectory();
        testkit::TempHomeTest::TearDown();
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT only leaves this function,
    // so SetUp() carries on, with the failure recorded.
    static void writePng (const juce::File& file, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        // The temporary Graphics is gone at the end of this statement, so the drawing is finished
        // before the image is encoded.
        juce::Graphics (image).fillAll (juce::Colours::teal);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    juce::File previousFolder, pageFolder;
};

TEST_F (VrnHtmlTextEditImages, ImageIsScaledToItsWidthAndReservesLines)
{
    // Only the width is given, so the height follows the picture's proportions: 400 by 100 at
    // width 200 becomes 100 * 200 / 400 = 50.
    const auto view = makeView ("<img src=\"pic.png\" width=\"200\">after");

    // Has to hold before the first image is taken from the list.
    ASSERT_EQ (view->getImages().size(), 1);
    const auto* image = view->getImages()[0];
    EXPECT_EQ (image->getName(), "pic.png");
    EXPECT_EQ (image->getWidth(), 200);
    EXPECT_EQ (image->getHeight(), 50);
    EXPECT_EQ (image->getX(), 5);
    EXPECT_TRUE (image->isVisible());
    EXPECT_NE (image->getParentComponent(), nullptr);

    // round (50 / 18) = 3 lines under the image; nothing is dropped after them.
    EXPECT_EQ (visible (view->textEditor->getText()), "\\n\\n\\nafter");

    // The images go with the page, so the pointer taken above is not used after this.
    view->Reset (true);
    EXPECT_TRUE (view->getImages().isEmpty());
}

TEST_F (VrnHtmlTextEditImages, ImagesOutsideThePageFolderOrUnreadableAreNotFound)
{
    struct Case { const char* html; const char* shown; };
    // The first picture exists and can be read, so only its place outside the page folder can be
    // the reason to refuse it. The broken one is in the right place but cannot be decoded. Without
    // quotes the name reads empty, and so does the name in the message.
    const Case cases[] = {
        { "<img src=\"../outside.png\">", "[NOT FOUND: ../outside.png]\n" },
        { "<img src=\"missing.png\">", "[NOT FOUND: missing.png]\n" },
        { "<img src=\"broken.png\">", "[NOT FOUND: broken.png]\n" },
        { "<img src=pic.png>", "[NOT FOUND: ]\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.html);
        const auto view = makeView (c.html);
        EXPECT_EQ (view->textEditor->getText(), c.shown);
        EXPECT_TRUE (view->getImages().isEmpty());
    }

    // An absolute path to a real picture is refused as well. It stands outside the table because
    // the path is only known at run time.
    const auto absolute = scratch().getChildFile ("outside.png").getFullPathName();
    EXPECT_EQ (shownText ("<img src=\"" + absolute + "\">"), "[NOT FOUND: " + absolute + "]\n");
}

TEST_F (VrnHtmlTextEditImages, HugeImageSizesStayBounded)
{
    // The first page asks for a huge width, which would also give a height of 500 million. The
    // second combines a large image with a tiny font, where the number of lines reserved, height
    // divided by font height, would grow out of bounds.
    for (auto* html : { "<img src=\"pic.png\" width=\"2000000000\">", "<font size=\"0.001\"><img src=\"pic.png\" width=\"99999\">" })
    {
        SCOPED_TRACE (html);
        const auto view = makeView (html);
        ASSERT_EQ (view->getImages().size(), 1);
        EXPECT_LE (view->getImages()[0]->getWidth(), VrnHtmlTextEdit::maxImageSide);
        EXPECT_LE (view->getImages()[0]->getHeight(), VrnHtmlTextEdit::maxImageSide);
        // With a font height of at least 1, an image of the greatest height reserves no more than
        // one line for each pixel.
        EXPECT_LE (view->getTextLength(), VrnHtmlTextEdit::maxImageSide + 1);
    }
}

//==============================================================================
TEST (VrnHtmlTextEdit, SearchSelectsEachMatchInTurnAndWraps)
{
    const auto view = makeView ("<b>Mix</b> one, mix two; MIX three");
    const auto& editor = *view->textEditor;

    // Positions in the shown text "Mix one, mix two; MIX three", where the bold tags do not count.
    // The fourth search finds no further match and begins again at the first.
    for (auto expected : { juce::Range<int> (0, 3), juce::Range<int> (9, 12), juce::Range<int> (18, 21),
                           juce::Range<int> (0, 3) })
    {
        // The same call each time: the view remembers where the last match was and goes on from
        // there, ignoring case.
        ASSERT_TRUE (view->searchAndHighlight ("mix"));
        EXPECT_EQ (editor.getHighlightedRegion(), expected);
    }

    EXPECT_EQ (view->lastSearchText, "mix");

    // Absent text: false, and the highlight stays.
    EXPECT_FALSE (view->searchAndHighlight ("fader"));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 3));

    // Empty text clears the highlight and starts again from the top.
    EXPECT_FALSE (view->searchAndHighlight ({}));
    EXPECT_TRUE (editor.getHighlightedRegion().isEmpty());
    EXPECT_TRUE (view->lastSearchText.isEmpty());
    ASSERT_TRUE (view->searchAndHighlight ("MIX"));
    // The first match again and not the one at 9, so clearing also forgot the place the search had
    // reached.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 3));
}

TEST (VrnHtmlTextEdit, MobileStyleScrollsTheWholeTextToAMatch)
{
    // Built by hand because the touch style and the scroll bar are set before the page is added,
    // which makeView() has no place for.
    auto view = std::make_unique<VrnHtmlTextEdit>();
    view->setSize (400, 200);
    view->setMobileStyle (true);
    view->setVerticalScrollBar (true);
    view->Reset (true);

    juce::String page;
    // Sixty paragraphs at a height of 18 make at least 1080 pixels, far more than the 200 the view
    // shows, and put the word searched for at the very end.
    for (int i = 0; i < 60; ++i)
        page << "<p>line " << i << "</p>";
    page << "<p>needle</p>";
    view->appendHtml (page);

    // The editor holds the whole laid-out text; the viewport scrolls it.
    EXPECT_EQ (view->getViewport().getViewedComponent(), view->textEditor.get());
    EXPECT_GT (view->textEditor->getHeight(), 1000);
    // Adding text must not scroll by itself. Starting from the top shows that the later movement
    // comes from the search.
    EXPECT_EQ (view->getViewport().getViewPositionY(), 0);

    ASSERT_TRUE (view->searchAndHighlight ("needle"));
    // In this style the viewport has to move: the editor is as tall as its text, so it has nothing
    // to scroll itself.
    EXPECT_GT (view->getViewport().getViewPositionY(), 1000);
}
