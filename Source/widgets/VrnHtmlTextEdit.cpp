/*
 * Reads a small set of HTML tags in one pass and fills a read-only text editor with styled text,
 * links and images. appendHtml collects plain characters, processTag and processEntity handle the
 * rest, and all text reaches the editor through insertAtEnd and commitText, which join
 * neighbouring pieces of one style. Tags change the current font, colour and style bits; each
 * saved copy holds one value, not a stack. textLength counts characters as they are produced and
 * must agree with the editor's own indices, because link ranges are recorded from it and the mouse
 * handlers look them up by editor index.
 */
#include "widgets/VrnHtmlTextEdit.h"

#include "library/SafeFiles.h"
#include "ui/PluginUIResources.h"
#include "platform/UrlLauncher.h"
#include "widgets/WidgetColours.h"
#include "widgets/WidgetResources.h"

#include <cmath>
#include <string>

namespace
{
using WideText = std::basic_string<juce::juce_wchar>;

// The conversion reads up to the terminating zero. Text is collected as one code point per element
// so that its end can be compared and cut by index.
juce::String toString (const WideText& text)
{
    return juce::String (juce::CharPointer_UTF32 (text.c_str()));
}

bool startsWithAscii (const WideText& text, const char* prefix) noexcept
{
    for (size_t i = 0; prefix[i] != 0; ++i)
        if (i >= text.size() || text[i] != (juce::juce_wchar) prefix[i])
            return false;

    return true;
}

// With ignoreCase only the text is lowered, so the suffix must be given in lower case. The length
// test comes first because the unsigned subtraction below would wrap for a shorter text.
bool endsWithAscii (const WideText& text, const char* suffix, bool ignoreCase) noexcept
{
    const auto n = std::char_traits<char>::length (suffix);
    if (text.size() < n)
        return false;

    for (size_t i = 0; i < n; ++i)
    {
        auto c = text[text.size() - n + i];
        if (ignoreCase)
            c = juce::CharacterFunctions::toLowerCase (c);

        if (c != (juce::juce_wchar) suffix[i])
            return false;
    }

    return true;
}

/** The code point of a numeric character reference, or 0 when there is none
    or it is not a valid character (NUL, surrogates, beyond U+10FFFF). */
juce::juce_wchar codePointOfReference (const juce::String& digits)
{
    juce::uint32 value = 0;
    bool anyDigit = false;

    for (auto p = digits.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Reading stops at the first character that is no decimal digit: "65x" gives 65, while
        // "x41" has no leading digit and gives 0.
        if (c < '0' || c > '9')
            break;

        anyDigit = true;
        value = value * 10 + (juce::uint32) (c - '0');

        // Testing after each digit keeps the sum from overflowing: the largest value carried on is
        // 1114111, and ten times that plus 9 still fits in 32 bits.
        if (value > 0x10FFFF)
            return 0;
    }

    if (! anyDigit || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return 0;

    return (juce::juce_wchar) value;
}
} // namespace

//==============================================================================
struct VrnHtmlTextEdit::ParseState
{
    // This state lasts for one appendHtml call, so a tag or entity left open at the end of the
    // text is dropped with it.
    WideText pending, tagText, entityName;
    bool inTag = false, inEntity = false, preformatted = false;
    // The last character written as far as the skipping of spaces is concerned. Tags set it to a
    // line feed after a break; entities leave it alone.
    juce::juce_wchar last = 0;
};

//==============================================================================
VrnHtmlTextEdit::VrnHtmlTextEdit()
{
    textEditor = std::make_unique<juce::TextEditor>();
    textEditor->setScrollbarsShown (false);
    textEditor->setMultiLine (true, true);
    textEditor->setReadOnly (true);
    textEditor->setPopupMenuEnabled (false);
    textEditor->setLineSpacing (1.1f);
    textEditor->setIndents (5, 20);
    textEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    textEditor->setColour (juce::TextEditor::highlightColourId,
                           WidgetColours::textColourOver (findColour (juce::TextEditor::backgroundColourId)));
    textEditor->setColour (juce::TextEditor::highlightedTextColourId,
                           WidgetColours::textColourOver (findColour (juce::TextEditor::highlightColourId)));
    addAndMakeVisible (*textEditor);

    Reset (true);
    showLinkTooltip = true;
    mobileStyle = false;
    resized();

    // The editor covers the view, so the view has to listen to its children's mouse events to
    // notice links. It then hears its own events twice, which isRepeatedSelfEvent filters.
    addMouseListener (this, true);
}

VrnHtmlTextEdit::~VrnHtmlTextEdit()
{
    // The viewport does not own the editor it may be showing, and the images sit inside the
    // editor's text holder, so both are detached before the members are destroyed.
    removeMouseListener (this);
    images.clear();
    touchOverlay.reset();
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void VrnHtmlTextEdit::Reset (bool resetStyle)
{
    // Everything that refers to positions in the old text goes together with it; a link range or
    // search position left behind would point into the next page. Without resetStyle the font and
    // colour carry over to the text appended next.
    textLength = 0;
    searchPosition = 0;
    lastSearchText.clear();
    hyperLinks.clear();
    images.clear();
    styledRuns.clear();
    uncommitted = {};

    textEditor->clear();
    textEditor->setCaretPosition (0);

    if (mobileStyle)
        textEditor->setSize (textEditor->getWidth(), 0);

    inComment = false;

    if (resetStyle)
    {
        fontName = savedFontName = "Verdana";
        fontSize = savedFontSize = 18.0f;
        textColour = savedTextColour = juce::Colour (0xFFFFFFFF);
        styleFlags = 0;
        doSetFont();
        giveColourToEditor (textColour);
    }
}

void VrnHtmlTextEdit::doSetFont()
{
    // A font name that names a font resource is made from it (the typeface is
    // kept while the name stays the same: fonts are rebuilt at most tags).
    if (fontName != typefaceName)
    {
        typefaceName = fontName;
        typeface = PluginUIResources::findTypeface (fontName);
    }

    textEditor->setFont (typeface != nullptr ? WidgetResources::makeFont (typeface, fontSize, styleFlags)
                                             : juce::Font (fontName, fontSize, styleFlags));
}

void VrnHtmlTextEdit::giveColourToEditor (juce::Colour colour)
{
    // The editor applies this colour, like the font from doSetFont, to text inserted from now on;
    // what is already there keeps its own.
    textEditor->setColour (juce::TextEditor::textColourId, colour);
}

void VrnHtmlTextEdit::setStyleBit (int bit, bool on)
{
    styleFlags = on ? (styleFlags | bit) : (styleFlags & ~bit);
    doSetFont();
}

float VrnHtmlTextEdit::limitedFontSize (double size) noexcept
{
    // A limit made of comparisons lets NaN through, since each comparison with it is false. The
    // limiting is done in double so that a huge size is cut down before it is narrowed to float.
    if (std::isnan (size))
        return minFontSize;

    return (float) juce::jlimit ((double) minFontSize, (double) maxFontSize, size);
}

//==============================================================================
void VrnHtmlTextEdit::insertAtEnd (const juce::String& text)
{
    if (text.isEmpty())
        return;

    // Every insertion makes the text editor lay out its whole text again, so
    // neighbouring pieces of the same style go in as one.
    const auto font = textEditor->getFont();
    const auto colour = textEditor->findColour (juce::TextEditor::textColourId);

    // Only text in another style closes the run, not the change of style itself: an empty
    // "<b></b>" between two words leaves them in one run.
    if (uncommitted.text.isNotEmpty() && (uncommitted.font != font || uncommitted.colour != colour))
        commitText();

    if (uncommitted.text.isEmpty())
    {
        uncommitted.font = font;
        uncommitted.colour = colour;
    }

    uncommitted.text += text;
}

void VrnHtmlTextEdit::commitText()
{
    if (uncommitted.text.isEmpty())
        return;

    // The style of the run is given back to the editor for the insertion
    // only; the parser's current style stays as it is.
    const auto font = textEditor->getFont();
    const auto colour = textEditor->findColour (juce::TextEditor::textColourId);

    textEditor->setFont (uncommitted.font);
    textEditor->setColour (juce::TextEditor::textColourId, uncommitted.colour);
    // Inserting at the caret replaces a selection, such as the one searchAndHighlight leaves, so
    // the caret goes to the end first, which also drops the selection.
    textEditor->moveCaretToEnd();
    // Taken before the insertion, this is the editor index of the run's first character.
    uncommitted.start = textEditor->getTotalNumChars();
    textEditor->insertTextAtCaret (uncommitted.text);
    styledRuns.push_back (uncommitted);

    textEditor->setFont (font);
    textEditor->setColour (juce::TextEditor::textColourId, colour);
    uncommitted = {};
}

// For text that does not come from the pending characters, which is why it is counted here. The
// pending ones must be flushed first or the two would change places; appendHtml does so at each
// "<" and "&" it treats as markup.
void VrnHtmlTextEdit::emit (const juce::String& text)
{
    insertAtEnd (text);
    textLength += text.length();
}

void VrnHtmlTextEdit::flush (ParseState& state)
{
    // The pending characters were counted when they were collected.
    if (! state.pending.empty())
        insertAtEnd (toString (state.pending));

    state.pending.clear();
}

void VrnHtmlTextEdit::appendHtml (const juce::String& htmlText)
{
    // A carriage return is a line break as the text editor reads it: counted
    // otherwise, it joins a following "\n" into one character there and every
    // later link range drifts by one.
    const auto html = htmlText.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
    ParseState state;

    // Scrolling to the caret after every insertion would lay the text out
    // once more each time; it happens once at the end instead.
    textEditor->setScrollToShowCursor (false);

    // The order of the tests decides what a character means: a preformatted block comes before
    // everything, so "<" is plain text there, and an open tag comes before entities, so "&" in an
    // address stays part of the tag.
    for (auto p = html.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (state.preformatted)
        {
            // Inside a preformatted block nothing is parsed until its end tag.
            if (c == '\t')
            {
                // The editor receives three characters for the tab, so three are counted.
                state.pending.append (3, (juce::juce_wchar) ' ');
                textLength += 3;
            }
            else
            {
                state.pending.push_back (c);
                ++textLength;
            }

            // The end tag is first collected and counted as text, then taken off again: after
            // "ab</pre>" eight characters are pending, and removing six from both the text and the
            // count leaves "ab".
            if (endsWithAscii (state.pending, "</pre>", true))
            {
                state.pending.resize (state.pending.size() - 6);
                textLength -= 6;
                flush (state);
                state.preformatted = false;
                endPreformatted();
            }

            continue;
        }

        if (c == '\t')
            continue;

        if (c == '<')
        {
            // The text before the tag must go out in the style that was in force before the tag
            // changes it.
            flush (state);
            state.inTag = true;
            continue;
        }

        if (state.inTag)
        {
            if (c == '>')
            {
                // Inside a comment a ">" closes nothing unless "--" stands before it. In "<!-- <b>
                // -->" the first ">" follows "b" and is skipped; the second follows "--", and the
                // collected text then matches no tag.
                if (inComment && ! endsWithAscii (state.tagText, "--", false))
                    continue;

                inComment = false;
                state.inTag = false;
                const auto tag = toString (state.tagText);
                state.tagText.clear();
                processTag (state, tag);
                continue;
            }

            state.tagText.push_back (c);

            if (startsWithAscii (state.tagText, "!--"))
                inComment = true;

            continue;
        }

        if (c == '&')
        {
            flush (state);
            state.inEntity = true;
            continue;
        }

        if (state.inEntity)
        {
            if (c == ';')
            {
                state.inEntity = false;
                processEntity (toString (state.entityName));
                state.entityName.clear();
            }
            else
            {
                state.entityName.push_back (c);
            }

            continue;
        }

        // Here last is a line feed only after a tag has written a break, because a newline in the
        // source is stored as a space further down. Spaces and newlines in the source right after
        // a break therefore do not indent the new line.
        if (state.last == '\n' && (c == '\n' || c == ' '))
            continue;

        if (state.last == ' ' && c == ' ')
            continue;

        const auto shown = c == '\n' ? (juce::juce_wchar) ' ' : c;
        state.pending.push_back (shown);
        ++textLength;
        state.last = shown;
    }

    // Pending characters go into the run first, then the run goes into the editor; the height can
    // be measured only after both.
    flush (state);
    commitText();
    textEditor->setScrollToShowCursor (true);
    textHeight = textEditor->getTextHeight();

    // In mobile style the editor is as tall as its text, so new text needs a new layout.
    if (mobileStyle)
        resized();
}

//==============================================================================
void VrnHtmlTextEdit::processEntity (const juce::String& name)
{
    // An unknown name, or a number that is no valid code point, adds nothing, not even its source
    // text.
    if (name == "nbsp")        emit (" ");
    else if (name == "amp")    emit ("&");
    else if (name == "quot")   emit ("\"");
    else if (name == "lt")     emit ("<");
    else if (name == "gt")     emit (">");
    else if (name == "laquo")  emit (juce::String::charToString ((juce::juce_wchar) 0x00AB));
    else if (name == "raquo")  emit (juce::String::charToString ((juce::juce_wchar) 0x00BB));
    else if (name.startsWithChar ('#'))
    {
        if (const auto c = codePointOfReference (name.substring (1)); c != 0)
            emit (juce::String::charToString (c));
    }
}

void VrnHtmlTextEdit::processTag (ParseState& state, const juce::String& tag)
{
    // This test ignores case and accepts whatever follows the word, while the plain comparisons in
    // the chain need the exact tag. Where a branch expects attributes, the word ends with a space,
    // so that "a " does not match other tags beginning with "a".
    const auto begins = [&tag] (const char* word) { return tag.startsWithIgnoreCase (word); };
    const auto lineBreak = [this, &state] (const char* text)
    {
        emit (text);
        state.last = '\n';
    };

    if (begins ("br ") || tag == "br")
        lineBreak ("\n");
    else if (tag == "i" || tag == "em")
        setStyleBit (juce::Font::italic, true);
    else if (tag == "/i" || tag == "/em")
        setStyleBit (juce::Font::italic, false);
    else if (tag == "b" || tag == "strong")
        setStyleBit (juce::Font::bold, true);
    else if (tag == "/b" || tag == "/strong")
        setStyleBit (juce::Font::bold, false);
    else if (tag == "u")
        setStyleBit (juce::Font::underlined, true);
    else if (tag == "/u")
        setStyleBit (juce::Font::underlined, false);
    else if (begins ("a "))
        startLink (tag);
    else if (tag == "/a")
        endLink();
    else if (begins ("font "))
    {
        // Each attribute saves only the value it is about to change.
        if (tag.containsIgnoreCase ("size"))
        {
            savedFontSize = fontSize;
            // The leading number ("5", "+1", "12pt"), read without the
            // framework's number reader (its exponent overflows).
            const auto size = attributeValue (tag, "size").trim().initialSectionContainingOnly ("+-.0123456789eE");
            // The number is an absolute size, so "+1" is read as 1, and a missing number counts as
            // 0 before the limits are applied.
            fontSize = limitedFontSize (SafeFiles::parseDoubleOr (size, 0.0));
            doSetFont();
        }

        if (tag.containsIgnoreCase ("color"))
        {
            savedTextColour = textColour;
            textColour = colourOfValue (attributeValue (tag, "color"));
            giveColourToEditor (textColour);
        }

        if (tag.containsIgnoreCase ("face"))
        {
            savedFontName = fontName;
            fontName = attributeValue (tag, "face");
            doSetFont();
        }
    }
    else if (tag == "/font")
    {
        fontName = savedFontName;
        fontSize = savedFontSize;
        doSetFont();
        textColour = savedTextColour;
        giveColourToEditor (textColour);
    }
    else if (tag == "small" || tag == "big")
    {
        savedFontSize = fontSize;
        // From a size of 18, small gives 13.5 and big 22.5, as far as the limits allow.
        fontSize = limitedFontSize (fontSize * (tag == "small" ? 0.75 : 1.25));
        doSetFont();
    }
    else if (tag == "/small" || tag == "/big")
    {
        fontSize = savedFontSize;
        doSetFont();
    }
    else if (begins ("ul") || begins ("ol"))
    {
        // One flag and one counter serve all lists, so opening a list inside another starts again
        // at 1.
        orderedList = begins ("ol");
        listItemNumber = 1;
    }
    else if (begins ("li"))
    {
        // Each item brings its own line break in front, so the end tag of an item needs no
        // handling. The counter also runs in unordered lists, where it is not shown.
        emit (orderedList ? "\n  " + juce::String (listItemNumber) + ". " : juce::String ("\n  - "));
        ++listItemNumber;
    }
    else if (begins ("/ul") || begins ("/ol"))
    {
        lineBreak ("\n");
        orderedList = false;
    }
    else if (begins ("h") && tag.containsAnyOf ("1234"))
    {
        // The level is the tag's last character, so attributes after the
        // level give the largest heading.
        const auto lastChar = tag.getLastCharacter();
        const auto level = juce::CharacterFunctions::isDigit (lastChar) ? (int) (lastChar - '0') : 0;
        savedFontSize = fontSize;
        // Levels 1 to 4 give 36, 32, 28 and 24; level 0, used when the tag does not end in a
        // digit, gives 40.
        fontSize = (float) (40 - 4 * level);
        doSetFont();
    }
    else if (begins ("/h") && tag.containsAnyOf ("1234"))
    {
        fontSize = savedFontSize;
        doSetFont();
        lineBreak ("\n\n");
    }
    else if (begins ("p ") || tag == "p")
    {
        lineBreak ("\n");

        if (tag.containsIgnoreCase ("style"))
            parseInlineStyle (attributeValue (tag, "style"), true);
    }
    else if (tag == "/p")
        lineBreak ("\n");
    else if (begins ("span "))
    {
        if (tag.containsIgnoreCase ("style"))
            parseInlineStyle (attributeValue (tag, "style"), true);
    }
    else if (tag == "/span")
    {
        fontSize = savedFontSize;
        textColour = savedTextColour;
        fontName = savedFontName;
        // The style bits have no saved copy, so the end of a span clears them all, including those
        // set by a tag around it.
        styleFlags = 0;
        doSetFont();
        giveColourToEditor (textColour);
    }
    else if (begins ("pre"))
        startPreformatted (tag, state);
    else if (tag == "/pre")
        endPreformatted();
    else if (begins ("img "))
        insertImage (tag, state);
}

juce::String VrnHtmlTextEdit::attributeValue (const juce::String& tag, const juce::String& attribute)
{
    const auto at = tag.indexOf (attribute + "=");
    if (at < 0)
        return {};

    // In the tag font size="5" the name is found at 5, the opening quote is at 5 + 4 + 1 = 10 and
    // the closing one at 12, which leaves "5". An unquoted value counts as missing. If the tag
    // ends at the equals sign, the index is the string's length and reads as zero.
    const auto open = at + attribute.length() + 1;
    if (tag[open] != '"')
        return {};

    // A value whose closing quote is missing is dropped rather than taking the
    // rest of the tag.
    const auto close = tag.indexOfChar (open + 1, '"');
    return close < 0 ? juce::String() : tag.substring (open + 1, close);
}

juce::Colour VrnHtmlTextEdit::colourOfValue (const juce::String& value)
{
    // Characters that are no hex digits, such as "#", are skipped. "#FF8000" gives 0x00FF8000, and
    // the unsigned subtraction below wraps it to 0xFFFF8000; 0x80FF8000 becomes 0x7FFF8000. A
    // value without any digit gives opaque black.
    juce::uint32 n = 0;

    for (auto p = value.getCharPointer(); ! p.isEmpty();)
        if (const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance()); digit >= 0)
            n = (n << 4) | (juce::uint32) digit;

    // Six digits give an opaque colour; eight give an alpha one lower.
    return juce::Colour (n - 0x01000000u);
}

void VrnHtmlTextEdit::parseInlineStyle (const juce::String& style, bool save)
{
    // startPreformatted passes false: it has already saved the font, and saving again here would
    // store the monospaced one as the font to return to.
    if (save)
    {
        savedFontSize = fontSize;
        savedTextColour = textColour;
        savedFontName = fontName;
    }

    juce::StringArray declarations;
    // Separators inside single quotes do not split, so a quoted font name may contain ";" or ":".
    declarations.addTokens (style, ";", "'");

    for (const auto& declaration : declarations)
    {
        juce::StringArray parts;
        parts.addTokens (declaration, ":", "'");

        if (parts.size() < 2)
            continue;

        const auto property = parts[0].trim();
        const auto value = parts[1].trim();

        if (property == "text-decoration")
        {
            // Underline and bold are only ever switched on here; any other value leaves the bit as
            // it was.
            if (value.contains ("underline"))
                styleFlags |= juce::Font::underlined;
        }
        else if (property == "font-weight")
        {
            if (value.contains ("bold"))
                styleFlags |= juce::Font::bold;
        }
        else if (property == "font-size")
        {
            // "24px" gives 24; a size in another unit is ignored.
            if (value.contains ("px"))
                fontSize = limitedFontSize (value.replace ("px", {}).getIntValue());
        }
        else if (property == "font-family")
        {
            fontName = value.removeCharacters ("'");
        }
        else if (property == "color")
        {
            textColour = colourOfValue (value);
            giveColourToEditor (textColour);
        }
    }

    // The font is set once, after all declarations, because size, family and style bits go into it
    // together.
    doSetFont();
}

//==============================================================================
void VrnHtmlTextEdit::startLink (const juce::String& tag)
{
    savedTextColour = textColour;
    // Underline replaces the other style bits rather than joining them, so text in a link is not
    // bold or italic unless a tag inside the link says so.
    styleFlags = juce::Font::underlined;
    doSetFont();
    giveColourToEditor (linkColour);

    if (tag.containsIgnoreCase ("href"))
    {
        // The address is all that follows "href=", with its quotes removed, so it works unquoted
        // too but has to be the tag's last attribute.
        currentLink.url = tag.fromFirstOccurrenceOf ("href=", false, true).removeCharacters ("\"");
        // The text before the tag is already counted, so this is the index of the link's first
        // character. With "See " before a link reading "here", the range starts at 4 and endLink
        // closes it at 8, the end being exclusive.
        currentLink.range.setStart (textLength);
    }
}

void VrnHtmlTextEdit::endLink()
{
    setStyleBit (juce::Font::underlined, false);
    giveColourToEditor (savedTextColour);
    currentLink.range.setEnd (textLength);
    hyperLinks.add (currentLink);
}

void VrnHtmlTextEdit::startPreformatted (const juce::String& tag, ParseState& state)
{
    styleFlags = 0;
    savedFontName = fontName;
    savedFontSize = fontSize;
    fontSize = 12.0f;
    fontName = juce::Font::getDefaultMonospacedFontName();
    doSetFont();
    // From the next character on, appendHtml takes everything as text until the end tag.
    state.preformatted = true;

    if (tag.containsIgnoreCase ("style"))
        parseInlineStyle (attributeValue (tag, "style"), false);
}

void VrnHtmlTextEdit::endPreformatted()
{
    fontSize = savedFontSize;
    fontName = savedFontName;
    doSetFont();
    textColour = savedTextColour;
    giveColourToEditor (textColour);
}

juce::Component* VrnHtmlTextEdit::getTextHolder() const
{
    // The editor keeps its text inside a viewport of its own. Images placed in that viewport's
    // content scroll along with the text; the touch overlay, also a child of the editor, is passed
    // over by the cast.
    for (auto* child : textEditor->getChildren())
        if (auto* holder = dynamic_cast<juce::Viewport*> (child))
            return holder->getViewedComponent();

    return nullptr;
}

void VrnHtmlTextEdit::insertImage (const juce::String& tag, ParseState& state)
{
    const auto name = attributeValue (tag, "src");

    // Images come from the embedded resources or from files below the working
    // folder; a name that climbs out of that folder finds nothing.
    auto data = WidgetResources::getResource (PluginUIResources::resourceNameForFile (name));
    if (data.isEmpty())
        data = WidgetResources::readFileInsideFolder (juce::File::getCurrentWorkingDirectory(), name);

    const auto image = data.isEmpty() ? juce::Image()
                                      : juce::ImageCache::getFromMemory (data.getData(), (int) data.getSize());

    if (! image.isValid())
    {
        // The notice goes through emit like other text, so link ranges after it stay right.
        emit ("[NOT FOUND: " + name + "]\n");
        return;
    }

    auto w = image.getWidth();
    auto h = image.getHeight();
    // At least 1, because the number of reserved lines is divided by it.
    const auto fh = juce::jmax (1, (int) textEditor->getFont().getHeight());

    if (tag.containsIgnoreCase ("width"))
    {
        if (const auto v = juce::jmin (attributeValue (tag, "width").getIntValue(), maxImageSide); v > 0)
        {
            // The height follows the given width and must be worked out before w changes: a 200 by
            // 100 image with width 50 becomes 50 by 25. A missing or non-positive width keeps the
            // image's own size.
            h = (int) ((double) v * ((double) h / (double) w));
            w = v;
        }
    }

    if (w > maxImageSide || h > maxImageSide)
    {
        // The smaller of the two ratios serves both sides, so both fit and the proportions stay.
        const auto scale = juce::jmin ((double) maxImageSide / w, (double) maxImageSide / h);
        w = (int) (w * scale);
        h = (int) (h * scale);
    }

    // The image goes below the text laid out so far.
    commitText();

    auto* component = images.add (std::make_unique<juce::ImageComponent> (name));
    component->setImage (image);
    component->setBounds (5, textEditor->getTextHeight() - 2 * fh, w, h);

    if (auto* holder = getTextHolder())
        holder->addAndMakeVisible (component);

    // Empty lines keep room for the image, which is no part of the text: 100 pixels at a font
    // height of 18 give 5.56, so 6 lines. They are counted like other characters.
    if (const auto lines = (int) std::lround ((double) h / (double) fh); lines > 0)
    {
        emit (juce::String::repeatedString ("\n", lines));
        state.last = '\n';
    }
}

//==============================================================================
void VrnHtmlTextEdit::setMobileStyle (bool mobile)
{
    mobileStyle = mobile;

    if (! mobile)
        return;

    touchOverlay = std::make_unique<juce::Component>();
    // The overlay lies on top of the text and takes the touches, so dragging scrolls the viewport
    // instead of selecting text.
    textEditor->addAndMakeVisible (*touchOverlay);

    // The viewport only shows the editor; textEditor goes on owning it.
    viewport.setViewedComponent (textEditor.get(), false);
    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible (viewport);

    resized();
}

void VrnHtmlTextEdit::setVerticalScrollBar (bool show)
{
    // Only one of the two scrolls at a time: the editor itself normally, the viewport around the
    // full-height editor in mobile style. The viewport can still be scrolled vertically while its
    // bar is hidden.
    textEditor->setScrollbarsShown (show && ! mobileStyle);
    viewport.setScrollBarsShown (show && mobileStyle, false, true, false);
}

void VrnHtmlTextEdit::resized()
{
    textEditor->setBounds (0, 0, getWidth(), mobileStyle ? textHeight : getHeight());

    if (touchOverlay != nullptr)
    {
        touchOverlay->setBounds (textEditor->getBounds());
        viewport.setBounds (getLocalBounds());
    }
}

//==============================================================================
bool VrnHtmlTextEdit::searchAndHighlight (const juce::String& text)
{
    if (text.isEmpty())
    {
        searchPosition = 0;
        lastSearchText.clear();
        textEditor->setHighlightedRegion ({ 0, 0 });
        return false;
    }

    lastSearchText = text;
    const auto all = textEditor->getText();

    if (! all.containsIgnoreCase (text))
        return false;

    // The search goes on behind the previous match and starts over at the top when nothing
    // follows. For "one" in "one two one" the calls highlight 0, then 8, then 0 again.
    auto p = all.indexOfIgnoreCase (searchPosition, text);

    if (p < 0)
    {
        searchPosition = 0;
        p = all.indexOfIgnoreCase (searchPosition, lastSearchText);
    }

    if (p < 0)
        return false;

    searchPosition = p + text.length();
    textEditor->setHighlightedRegion ({ p, p + text.length() });
    textEditor->grabKeyboardFocus();

    // In mobile style the editor does not scroll itself, so the viewport is moved to the caret's
    // line.
    if (mobileStyle)
        viewport.setViewPosition (0, textEditor->getCaretRectangle().getY());

    return true;
}

//==============================================================================
int VrnHtmlTextEdit::getCharacterIndexAt (juce::Point<int> positionInView) const
{
    const auto point = textEditor->getLocalPoint (this, positionInView);
    // A point on the right half of character 4 is nearest to caret position 5, so the character
    // before the answer has to be tried as well.
    const auto index = textEditor->getTextIndexAt (point);
    const auto total = textEditor->getTotalNumChars();

    // The editor answers with the nearest caret position; the character under
    // the point is the one before or after it, if either really lies there.
    for (const auto candidate : { index, index - 1 })
        if (candidate >= 0 && candidate < total
            && textEditor->getTextBounds ({ candidate, candidate + 1 }).containsPoint (point))
            return candidate;

    // No link range contains -1, so callers can look it up without a test of their own.
    return -1;
}

bool VrnHtmlTextEdit::isRepeatedSelfEvent (const juce::MouseEvent& e, int kind)
{
    // The view listens to its own events as well as its children's, so an
    // event on the view itself arrives twice.
    if (e.eventComponent != this)
        return false;

    const auto time = e.eventTime.toMilliseconds();
    // The kind is compared too, since a move and a button release can carry the same time. Events
    // from child components arrive once and are never filtered.
    if (time == lastSelfEventTime && kind == lastSelfEventKind)
        return true;

    lastSelfEventTime = time;
    lastSelfEventKind = kind;
    return false;
}

void VrnHtmlTextEdit::mouseMove (const juce::MouseEvent& e)
{
    if (isRepeatedSelfEvent (e, 0))
        return;

    // The cursor also serves as the sign that a link was under the pointer. Cursor and tooltip are
    // cleared first, and set again below if a link is still there.
    if (! (textEditor->getMouseCursor() == juce::MouseCursor::NormalCursor))
    {
        textEditor->setMouseCursor (juce::MouseCursor::NormalCursor);
        tooltipVisible = false;
        repaint();
    }

    const auto position = e.getEventRelativeTo (this).getPosition();
    const auto index = getCharacterIndexAt (position);

    for (const auto& link : hyperLinks)
    {
        if (! link.range.contains (index))
            continue;

        textEditor->setMouseCursor (juce::MouseCursor::PointingHandCursor);

        if (link.url.startsWithIgnoreCase ("http") && showLinkTooltip)
        {
            tooltipVisible = true;
            tooltipText = link.url;
            // The 10 extra pixels leave a margin of 5 on each side of the centred text.
            tooltipWidth = (int) std::ceil (tooltipFont.getStringWidthFloat (link.url)) + 10;
            tooltipPosition = position + juce::Point<int> (15, 15);
            repaint();
        }

        break;
    }
}

void VrnHtmlTextEdit::mouseUp (const juce::MouseEvent& e)
{
    if (isRepeatedSelfEvent (e, 1))
        return;

    const auto index = getCharacterIndexAt (e.getEventRelativeTo (this).getPosition());

    for (const auto& link : hyperLinks)
    {
        if (! link.range.contains (index))
            continue;

        // The callback may load another page into this view: keep a copy.
        const auto url = link.url;

        // The prefix covers https as well. Other addresses are left to the owner's callback, if
        // one is set.
        if (url.startsWithIgnoreCase ("http"))
            (urlLauncher != nullptr ? *urlLauncher : UrlLauncher::getDefault()).openUrl (url);
        else if (onLinkClicked)
            onLinkClicked (url);

        // The loop must not go on after the callback, which may have cleared the list it runs
        // over.
        return;
    }
}

void VrnHtmlTextEdit::paintOverChildren (juce::Graphics& g)
{
    if (! tooltipVisible)
        return;

    // The right and bottom edges are applied before zero, so a tooltip wider than the view starts
    // at its left edge. In a view 400 wide, a tooltip 150 wide asked for at 300 moves to 250.
    auto x = juce::jmin (tooltipPosition.x, getWidth() - tooltipWidth);
    auto y = juce::jmin (tooltipPosition.y, getHeight() - 25);
    tooltipPosition = { juce::jmax (0, x), juce::jmax (0, y) };

    const juce::Rectangle<int> box (tooltipPosition.x, tooltipPosition.y, tooltipWidth, 25);
    g.setColour (juce::Colour (0xFFF5F5DC));
    g.fillRoundedRectangle (box.toFloat(), 5.0f);
    g.setColour (juce::Colours::black);
    g.setFont (tooltipFont);
    g.drawText (tooltipText, box, juce::Justification::centred, true);
}
