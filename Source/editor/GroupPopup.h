#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VrnSquareButton2;

/** What the subgroup popups (the output-channel selector, the colour picker)
    share: a dark panel over the whole main page with a title at the top and
    an OK button at the bottom centre. OK sends closeCommand + the group
    index (0-based) on the popup's own broadcaster, which the editor hears.
    Message thread only. */
class GroupPopup : public juce::Component,
                   public juce::ActionBroadcaster
{
public:
    GroupPopup (int group, const juce::String& title, const juce::String& closeCommand);
    ~GroupPopup() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The subgroup the popup edits (0 to 7). */
    const int group;

    std::unique_ptr<VrnSquareButton2> okButton;
    juce::Label titleLabel;

    static constexpr juce::uint32 backgroundColour = 0xf0202020;

private:
    JUCE_DECLARE_NON_COPYABLE (GroupPopup)
};
