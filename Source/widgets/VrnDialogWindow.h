#pragma once

#include "widgets/NativeMessageBoxes.h"
#include "widgets/SquareButton.h"
#include "widgets/WidgetClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The single dialog of the user interface: one instance, owned by the main
    editor, lives hidden as a child of the main UI and is reused for every
    message, warning, OK/Cancel question and wait notice.

    Open (kind, title, text, callback, native) shows either the platform's
    message box (kinds 0 to 3 with native set) or this in-app overlay:
    - 0 message, 2 warning (red box): OK centred;
    - 1 message that closes itself after the bar over the title has shrunk
      (200 animation ticks for the 400-pixel box);
    - 3 question: OK at the left, Cancel at the right; the callback receives
      true for OK;
    - 4 wait: no buttons, a swinging pendulum; the callback receives false
      150 ms after the box shows.
    Return confirms and Escape cancels. Close() fades the overlay out.

    The box is 400 wide and at least 200 high; a text that needs more room
    makes it taller, as far as its parent allows (10 pixels free above and
    below, the box's own scale counted), and beyond that the text scrolls
    (wheel, drag or its scroll bar) between the title bar and the buttons
    (the pendulum of a wait box). The buttons stand 40 pixels above the
    bottom edge at any height, in front of the text. Nothing lies over the
    title but the shrinking bar of a self-closing message.

    Threads: Open and Close may be called from any thread. Work for the
    components is always handed to the message thread (nothing here waits on
    it), and callbacks run there. A close that is still pending never hides a
    box opened after it was asked for. Each opening runs its callback at most
    once. Return and Escape answer the box; every key, those two included,
    then goes on to the window behind it (its shortcuts act).

    The owner's display refresh calls advanceAnimation() once per tick. */
class VrnDialogWindow : public juce::Component, public juce::KeyListener
{
public:
    enum Kind
    {
        closed = -1,
        message = 0,
        selfClosingMessage = 1,
        warning = 2,
        question = 3,
        wait = 4
    };

    VrnDialogWindow (bool draggable, bool modal);
    ~VrnDialogWindow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    using juce::Component::keyPressed;

    /** Shows a box of the given kind; see the class comment. Any thread. */
    void Open (int kind, const juce::String& title, const juce::String& text, std::function<void (bool)> callback,
               bool native);

    /** Fades the overlay out (posted to the message thread); any thread. */
    void Close();

    /** One step of the kind-1 bar and the kind-4 pendulum; message thread. */
    void advanceAnimation();

    /** The message boxes used for native openings; nullptr = the platform's. */
    void setNativeMessageBoxes (NativeMessageBoxes* boxes) noexcept { nativeBoxes = boxes; }

    /** Kind of the opening shown in-app, or closed (-1). */
    int getKind() const noexcept { return kind; }
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    float getAnimationPhase() const noexcept { return animationPhase; }

    SquareButton& getOkButton() noexcept { return okButton; }
    SquareButton& getCancelButton() noexcept { return cancelButton; }

    /** The view of the body text: its bounds are the text's place in the
        box, its viewed component holds the whole text. */
    juce::Viewport& getTextView() noexcept { return textView; }

    /** The box's width, its least height, and the space it leaves free above
        and below itself in its parent. */
    static constexpr int width = 400, minimumHeight = 200, margin = 10;

    /** The framework's alert-window background colour ID; the box reloads its
        background from it at each in-app opening. */
    static constexpr int backgroundColourId = 0x1001800;
    static constexpr juce::uint32 warningBackground = 0xFAC02020;
    static constexpr int fadeMs = 150;
    static constexpr int waitCallbackDelayMs = 150;

private:
    /** The callback of one opening; it runs at most once. */
    struct PendingResult
    {
        explicit PendingResult (std::function<void (bool)> f) : fn (std::move (f)) {}

        void fire (bool result)
        {
            auto f = std::move (fn);
            fn = nullptr;
            if (f)
                f (result);
        }

        std::function<void (bool)> fn;
    };

    void openOnMessageThread (juce::uint32 request, int kind, const juce::String& title, const juce::String& text,
                              std::function<void (bool)> callback, bool native);
    void openNative (juce::uint32 request, int kind, const juce::String& title, const juce::String& text,
                     std::function<void (bool)> callback);
    void layoutButtons();
    void layoutForText();

    /** The height the box takes for a text of this kind when its parent
        leaves availableHeight (in the box's own units); whether the text
        must scroll in it. */
    static int heightFor (int kind, const juce::String& text, int availableHeight, bool& textScrolls);

    /** The body text's font, and where its first line stands. */
    static juce::Font textFont() { return juce::Font (16.0f); }
    static constexpr int textX = 10, firstBaseline = 60;

    /** The body text, drawn in the text view. */
    struct TextBody : public juce::Component
    {
        void paint (juce::Graphics&) override;
        juce::String text;
    };

    /** Closes, later on the message thread, whatever was opened up to this request. */
    void postCloseUpTo (juce::uint32 request);
    /** Closes, later on the message thread, only the opening shown now. */
    void postCloseOfShownBox();
    void closeNow();
    /** Closes the shown box and answers its callback (buttons and keys). */
    void finish (bool result);

    SquareButton okButton{ "OK", 1 };
    SquareButton cancelButton{ "Cancel", 1 };
    TextBody textBody;
    juce::Viewport textView;
    int kind = closed;
    juce::String title, text;
    juce::Colour backgroundColour;
    bool draggable, modal;
    float animationPhase = 0.0f;
    float animationSpeed = 0.0f;
    std::shared_ptr<PendingResult> pending;
    juce::ComponentDragger dragger;

    NativeMessageBoxes* nativeBoxes = nullptr;

    // Requests are numbered when they are made (on any thread); shownRequest
    // is the number of the opening on screen (message thread only).
    std::atomic<juce::uint32> requestCounter{ 0 };
    juce::uint32 shownRequest = 0;

    // Cleared by the destructor; posted calls check it before touching this.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    // Each wait box's delayed callback, on the widgets' clock (the
    // framework's delayed calls can come early); deleted with the dialog.
    std::vector<std::unique_ptr<WidgetClock::Wait>> waitCallbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VrnDialogWindow)
};
