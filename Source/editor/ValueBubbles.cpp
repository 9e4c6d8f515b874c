/*
 * Turns control values into short texts, shows them in one reused bubble, and lets a slider's
 * value be typed. ShowBubbleForParameter gets its text from bubbleText and ties the bubble to the
 * slider through the component ID; showTextAtLastPress shows free text and clears that tie. Both
 * create the bubble on first use and record what they showed in shownText. Typed text comes back
 * through a callback that may run long after the form was opened.
 */
#include "editor/ValueBubbles.h"

#include "editor/PluginEditor.h"
#include "dsp/BPMSyncCalculator.h"
#include "dsp/MixerLaws.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"
#include "widgets/MobileStyleTextEditor.h"
#include "widgets/VrnLongPressSlider.h"

#include <cmath>

ValueBubbles::~ValueBubbles()
{
    // JUCE expects no component to refer to a LookAndFeel that is being destroyed, so the bubble
    // lets go of bubbleLook before the members are torn down.
    if (valueBubble != nullptr)
        valueBubble->setLookAndFeel (nullptr);
}

void ValueBubbles::createBubble()
{
    // On a repeated call the old bubble is detached from the look before the assignment below
    // deletes it.
    if (valueBubble != nullptr)
        valueBubble->setLookAndFeel (nullptr);

    valueBubble = std::make_unique<juce::BubbleMessageComponent>();
    valueBubble->setColour (juce::BubbleComponent::backgroundColourId, juce::Colours::black);
    valueBubble->setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    valueBubble->setAllowedPlacement (juce::BubbleComponent::above);
    valueBubble->setInterceptsMouseClicks (true, true);
    // The editor hears presses on it as on every child of the main UI.
    valueBubble->setLookAndFeel (&bubbleLook);
    bubbleLook.setComponentEffectForBubbleComponent (*valueBubble);
    // Added without being made visible; showAt shows it when there is a text.
    ui().addChildComponent (*valueBubble);
}

// Starts from a percentage for any ID beginning with "sld" (0.375 gives "37%", cut and not
// rounded), then lets the known IDs return their own unit. An ID that matches neither leaves the
// text empty.
juce::String ValueBubbles::bubbleText (const juce::String& id, double v, bool delaySynced, bool hasSong)
{
    juce::String text;
    if (id.substring (0, 3).equalsIgnoreCase ("sld"))
        text = juce::String::formatted ("%d%%", (int) (v * 100.0));

    const auto is = [&id] (std::initializer_list<const char*> ids)
    {
        for (auto* candidate : ids)
            if (id == candidate)
                return true;
        return false;
    };

    if (is ({ "sld_ChannelDyn_Gate", "sld_ChannelDyn_Threshold", "sld_ChannelDyn_Gain", "sld_ChannelDyn_Limiter" }))
        return juce::String::formatted ("%.2f dB", v);
    if (is ({ "sld_ChannelDyn_GateAttack", "sld_ChannelDyn_GateRelease", "sld_ChannelDyn_Attack", "sld_ChannelDyn_Release" }))
        return juce::String::formatted ("%.1f ms", v);
    if (id == "sld_ChannelDyn_Ratio")
        return juce::String::formatted ("%.1f", v);
    if (id == "sld_Channel_Volume")
        return juce::String::formatted ("%.1f dB", (double) MixerLaws::faderPositionToDb ((float) v));
    if (id == "sld_Channel_Pan")
    {
        // The pan position runs from 0 to 1 with the centre at 0.5: 0.25 gives |50 - 100| = 50 and
        // "50%Left", 0.75 gives "50%Right". Between 0.49 and 0.51 the side reads "Center".
        const auto p = (float) v;
        const auto side = p <= 0.49f ? "Left" : (p >= 0.51f ? "Right" : "Center");
        return juce::String::formatted ("%d%%", (int) std::abs (200.0 * v - 100.0)) + side;
    }
    if (id == "sld_Delay_Time")
    {
        // Without a song there is no sync setting to go by, so the plain percentage stays.
        if (! hasSong)
            return text;
        if (! delaySynced)
            return juce::String::formatted ("%.1f ms", v * 5000.0);

        // Picks a row of the tempo table: 0.5 gives 7.5, cut to row 7. The second limit keeps the
        // row inside the table whatever its length.
        const auto row = (int) (15.0f * juce::jlimit (0.0f, 1.0f, (float) v));
        return BPMSyncCalculator::TempoDivisions[(size_t) juce::jlimit (0, BPMSyncCalculator::numDivisions - 1, row)].name;
    }
    if (is ({ "sld_Delay_HighPass", "sld_Delay_LowPass", "sld_Delay_ModRate" }))
        return juce::String::formatted ("%.1f Hz", v);
    if (id == "sld_PitchShift")
        return juce::String::formatted ("%.2f Semitones", v);
    if (id == "sld_PlaySpeed")
        return juce::String::formatted ("%.2f", v);
    if (id == "sld_MarkerEvent_TextDuration")
        return v > 0.0 ? juce::String ((juce::int64) v) + " Second" + (v > 1.0 ? "s" : "") : juce::String ("OFF");

    return text;
}

void ValueBubbles::ShowBubbleForParameter (const juce::String& id, double value)
{
    auto* song = engine().getCurrentSong();
    const auto text = bubbleText (id, value, song != nullptr && song->FX1Data.sync, song != nullptr);
    if (text.isEmpty())
        return;

    if (valueBubble == nullptr)
        createBubble();

    juce::AttributedString attributed;
    attributed.append (text, juce::Colours::white);
    attributed.setWordWrap (juce::AttributedString::byWord);
    // The ID must name the slider of this text, since the bubble is reused and would otherwise
    // keep the ID of the slider shown before.
    valueBubble->setComponentID (bubbleIdPrefix + id);
    valueBubble->showAt (editor.lastClickedBounds, attributed, 1000);
    shownText = text;
}

void ValueBubbles::showTextAtLastPress (const juce::String& text, int ms)
{
    if (valueBubble == nullptr)
        createBubble();

    juce::AttributedString attributed;
    attributed.append (text, juce::Colours::white);
    attributed.setWordWrap (juce::AttributedString::byWord);

    // A press on the bubble then opens no value entry.
    valueBubble->setComponentID ({});
    // The press is stored in the editor's coordinates, while the bubble is a child of the main UI
    // and needs the point in that space.
    showAbovePress (*valueBubble, attributed, ui().getLocalPoint (&editor, editor.lastMousePosition), ms);
    shownText = text;
}

void ValueBubbles::showAbovePress (juce::BubbleMessageComponent& bubble, const juce::AttributedString& text,
                                   juce::Point<int> press, int ms)
{
    const juce::Point<int> target (press.x, press.y - 20);
    const auto pointAt = [] (juce::Point<int> p) { return juce::Rectangle<int> (p.x, p.y, 0, 0); };
    // showAt comes first because it lays out the text and gives the bubble its size. The position
    // is then set again with no gap and no arrow length, and only after that are the bounds worth
    // testing against the window.
    bubble.showAt (pointAt (target), text, ms, true, false);
    bubble.setPosition (pointAt (target), 0, 0);

    const auto bounds = bubble.getBounds();
    if (bounds.getX() < 0 || bounds.getRight() > PluginProjectAudioProcessorEditor::baseWidth)
        bubble.setPosition (pointAt (bubblePointInside ({ bounds.getCentreX(), target.y }, bounds.getWidth())), 0, 0);
}

juce::Point<int> ValueBubbles::bubblePointInside (juce::Point<int> target, int bubbleWidth)
{
    // The bubble spans half its width to the left of x (rounded down) and
    // the rest to the right.
    const auto left = bubbleWidth / 2, right = bubbleWidth - left;
    // With a width of 101, left is 50 and right is 51: a target at x = 30 would start at -20, so
    // it moves to 50. At the other edge x becomes baseWidth - 51.
    if (target.x - left < 0)
        return { left, target.y };
    if (target.x + right > PluginProjectAudioProcessorEditor::baseWidth)
        return { PluginProjectAudioProcessorEditor::baseWidth - right, target.y };
    return target;
}

double ValueBubbles::typedValue (const juce::String& text, double minimum, double maximum)
{
    const auto value = text.getDoubleValue();
    // The fallback 0 passes through the limit too: unreadable text in a range of 20 to 100 gives
    // 20, and "250" gives 100.
    return juce::jlimit (minimum, maximum, std::isfinite (value) ? value : 0.0);
}

/*  The form takes digits, a point and a minus, as many as the slider's range
    needs (at least five), so that "4999.5" fits a range up to 5000. */
void ValueBubbles::SliderValueEnterForm (VrnLongPressSlider& slider)
{
    const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // Both conversions must be set, because the text offered in the form has to be readable by the
    // function that parses it.
    const bool converts = slider.textFromValueFunction != nullptr && slider.valueFromTextFunction != nullptr;

    const auto minimumText = juce::String (minimum), maximumText = juce::String (maximum);
    const auto current = converts ? slider.textFromValueFunction (slider.getValue()) : juce::String (slider.getValue());
    const auto title = converts ? slider.getHelpText()
                                : "Enter a value between " + minimumText + " and " + maximumText + ": ";

    // The length follows the longest text at either end of the range: 4 characters allow 6, while
    // 2 would allow 4 and are raised to the floor of 5.
    auto longest = juce::jmax (minimumText.length(), maximumText.length());
    if (converts)
        longest = juce::jmax (longest, slider.textFromValueFunction (minimum).length(),
                              slider.textFromValueFunction (maximum).length());

    auto& form = editor.getTextForm (title, current, "0123456789.-", juce::jmax (5, longest + 2));

    // The slider may be deleted while the form is open; the SafePointer then turns null and the
    // confirmed text is dropped. The range is captured by value, as it was when the form opened.
    juce::Component::SafePointer<juce::Slider> target (&slider);
    form.onTextConfirmed = [target, converts, minimum, maximum] (const juce::String& text)
    {
        if (target == nullptr)
            return;

        // A conversion function may return a value outside the range or one that is not finite, so
        // the result is limited again here, with the minimum standing in for a non-finite value.
        const auto value = converts ? target->valueFromTextFunction (text) : typedValue (text, minimum, maximum);
        target->setValue (juce::jlimit (minimum, maximum, std::isfinite (value) ? value : minimum),
                          juce::sendNotificationSync);
    };
}
