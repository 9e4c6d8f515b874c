#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UrlLauncher;

/** The read-only rich-text view: a small subset of HTML rendered as styled
    text inside a juce::TextEditor, with inline images from the embedded
    resources, clickable links, a box that shows a web link's address while
    the pointer hovers over it, and a case-insensitive find-next search.

    Owners call Reset and then appendHtml with a whole page; a further
    appendHtml continues the same document. Links whose target begins with
    "http" go to the URL launcher (which opens https links only); any other
    target goes to onLinkClicked. In the touch ("mobile") style the laid-out
    text sits in a viewport that scrolls by dragging.

    What the parser accepts is deliberately lenient: unknown tags, entities
    and style properties produce nothing; attribute values must be in double
    quotes. Sizes and character codes taken from the page are kept in sane
    limits. Message thread only. */
class VrnHtmlTextEdit : public juce::Component
{
public:
    /** A link of the document: target and the characters of its text. */
    struct HyperLink
    {
        juce::String url;
        juce::Range<int> range;
    };

    /** One insertion into the text editor with the style it was given. */
    struct StyledRun
    {
        int start = 0;
        juce::String text;
        juce::Font font;
        juce::Colour colour;
    };

    VrnHtmlTextEdit();
    ~VrnHtmlTextEdit() override;

    /** Empties the document; with resetStyle the style returns to its default
        (Verdana 18, white, plain). */
    void Reset (bool resetStyle);

    /** Parses html and appends it to the document. */
    void appendHtml (const juce::String& html);

    void setMobileStyle (bool mobile);
    void setVerticalScrollBar (bool show);

    /** Selects the next occurrence of text (ignoring case), wrapping round at
        the end; false when text is empty (the highlight is cleared) or absent. */
    bool searchAndHighlight (const juce::String& text);

    /** Rebuilds the current font from fontName, fontSize and styleFlags. */
    void doSetFont();

    /** Applies a list of CSS declarations; with save the current style is kept
        in the saved slot first. */
    void parseInlineStyle (const juce::String& style, bool save);

    /** The launcher for web links; nullptr uses UrlLauncher::getDefault(). */
    void setUrlLauncher (UrlLauncher* launcher) noexcept { urlLauncher = launcher; }

    /** The document's links in the order of their closing tags. */
    const juce::Array<HyperLink>& getHyperLinks() const noexcept { return hyperLinks; }

    /** The text since the last Reset as it went into the editor: pieces of one
        style, in order. */
    const std::vector<StyledRun>& getStyledRuns() const noexcept { return styledRuns; }

    /** The inline images of the document. */
    const juce::OwnedArray<juce::ImageComponent>& getImages() const noexcept { return images; }

    /** The character index under a point of this view, or -1 when no character
        lies there. */
    int getCharacterIndexAt (juce::Point<int> positionInView) const;

    bool isTooltipVisible() const noexcept { return tooltipVisible; }
    juce::String getTooltipText() const { return tooltipText; }
    juce::Point<int> getTooltipPosition() const noexcept { return tooltipPosition; }
    int getTextLength() const noexcept { return textLength; }
    bool isMobileStyle() const noexcept { return mobileStyle; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onLinkClicked;
    juce::String lastSearchText;
    std::unique_ptr<juce::TextEditor> textEditor;
    bool showLinkTooltip = true;

    juce::String fontName, savedFontName;
    float fontSize = 18.0f, savedFontSize = 18.0f;
    int styleFlags = 0;
    juce::Colour textColour, savedTextColour;
    juce::Colour linkColour { 0xFFFFFF00 };

    /** Limits applied to sizes taken from pages. */
    static constexpr float minFontSize = 1.0f, maxFontSize = 400.0f;
    static constexpr int maxImageSide = 4096;

private:
    struct ParseState;

    void emit (const juce::String& text);
    void insertAtEnd (const juce::String& text);
    void commitText();
    void flush (ParseState&);
    void processTag (ParseState&, const juce::String& tag);
    void processEntity (const juce::String& name);
    void startLink (const juce::String& tag);
    void endLink();
    void startPreformatted (const juce::String& tag, ParseState&);
    void endPreformatted();
    void insertImage (const juce::String& tag, ParseState&);
    void giveColourToEditor (juce::Colour colour);
    void setStyleBit (int bit, bool on);
    juce::Component* getTextHolder() const;
    bool isRepeatedSelfEvent (const juce::MouseEvent&, int kind);

    static juce::String attributeValue (const juce::String& tag, const juce::String& attribute);
    static juce::Colour colourOfValue (const juce::String& value);
    static float limitedFontSize (double size) noexcept;

    std::unique_ptr<juce::Component> touchOverlay;
    juce::Viewport viewport;
    int textLength = 0;
    int searchPosition = 0;
    bool mobileStyle = false;
    int textHeight = 0;
    bool inComment = false;
    int listItemNumber = 1;
    bool orderedList = false;
    bool tooltipVisible = false;
    juce::String tooltipText;
    juce::Point<int> tooltipPosition;
    juce::Font tooltipFont { "Arial", 14.0f, juce::Font::plain };
    int tooltipWidth = 100;
    juce::OwnedArray<juce::ImageComponent> images;
    HyperLink currentLink;
    juce::Array<HyperLink> hyperLinks;
    std::vector<StyledRun> styledRuns;
    StyledRun uncommitted;
    UrlLauncher* urlLauncher = nullptr;
    juce::String typefaceName;
    juce::Typeface::Ptr typeface;
    juce::int64 lastSelfEventTime = -1;
    int lastSelfEventKind = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnHtmlTextEdit)
};
