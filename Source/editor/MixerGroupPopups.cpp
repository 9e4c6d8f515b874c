// The subgroups' output-channel selector and colour picker, opened and
// closed by the subgroup strips' and the popups' messages.
#include "editor/MixerPage.h"

#include "editor/GroupColorPicker.h"
#include "editor/OutputChannelSelector.h"
#include "editor/PluginEditor.h"
#include "editor/SubGroup.h"
#include "engine/SubGroupCore.h"
#include "engine/TV2EngineControl.h"
#include "ui/PluginUI.h"

namespace
{
/** The fewest and most channel buttons the settings' "Min number of
    outputs:" can ask for. */
constexpr int fewestButtons = 2, mostButtons = 128;
} // namespace

// Gives 0 to 7, or -1 for anything else: "7" and "07" give 7, "8" and "12" give -1. The digit test
// matters because getIntValue turns plain text into 0, which would name the first group. For -1
// getSubGroupStrip finds no strip, so the callers do nothing.
int MixerPage::groupIndexFromMessage (const juce::String& argument)
{
    if (argument.isEmpty() || argument.length() > 2 || ! argument.containsOnly ("0123456789"))
        return -1;

    const auto index = argument.getIntValue();
    return juce::isPositiveAndBelow (index, 8) ? index : -1;
}

void MixerPage::showPopup (GroupPopup& popup)
{
    // Without the main page the popup exists but is not shown.
    auto* page = ui().getTabContentComponentByTabID ("panel_main");
    if (page == nullptr)
        return;

    popup.setBounds (page->getLocalBounds());
    // The editor must listen, as the popup's own messages bring the request to close it.
    popup.addActionListener (&editor);
    // Transparent before it becomes visible, so it does not flash up solid before the fade.
    popup.setAlpha (0.0f);
    page->addAndMakeVisible (popup);
    juce::Desktop::getInstance().getAnimator().fadeIn (&popup, popupFadeMs);
}

//==============================================================================
void MixerPage::OpenChannelSelector (int groupIndex)
{
    auto* strip = getSubGroupStrip (groupIndex);
    if (engine().getCurrentSong() == nullptr || strip == nullptr || strip->core.groupData == nullptr)
        return;

    const auto& group = *strip->core.groupData;
    // An option of "1", or one that is not a number, gives 2 buttons; "500" gives 128.
    const auto minimum = juce::jlimit (fewestButtons, mostButtons,
                                       engine().GetGlobalOption ("SetMinOutputs", "2").getIntValue());

    // The old popup is destroyed before its successor is built, so the two never exist together.
    channelSelector.reset();
    channelSelector = std::make_unique<TV2OutputChannelSelector> (engine().getNumDeviceOutputs(), minimum, groupIndex,
                                                                  group.Channel1, group.Channel2);
    showPopup (*channelSelector);
}

void MixerPage::CloseChannelSelector (int groupIndex)
{
    auto* strip = getSubGroupStrip (groupIndex);
    // fadeOut hides the popup at once, so a repeated close message stops here. A strip whose song
    // has gone has no group data and is left alone.
    if (channelSelector == nullptr || channelSelector->group != groupIndex || ! channelSelector->isVisible()
        || strip == nullptr || strip->core.groupData == nullptr)
        return;

    auto& group = *strip->core.groupData;
    const auto& chosen = channelSelector->selectedChannels;
    // Outputs not chosen are stored as 0: a single choice of 3 gives 3 and 0, none gives 0 and 0.
    group.Channel1 = chosen.isEmpty() ? 0 : chosen[0];
    group.Channel2 = chosen.size() < 2 ? 0 : chosen[1];

    strip->knownOutputCount = engine().getNumDeviceOutputs();
    strip->repaint();
    strip->UpdateGroupData (strip->core.groupData, true);

    // The popup is only hidden; the object stays until the next OpenChannelSelector replaces it.
    juce::Desktop::getInstance().getAnimator().fadeOut (channelSelector.get(), popupFadeMs);
}

//==============================================================================
void MixerPage::OpenColorPicker (int groupIndex)
{
    auto* strip = getSubGroupStrip (groupIndex);
    // A group can be coloured only while a song is current, as the colour lives in that song's
    // group record.
    if (engine().getCurrentSong() == nullptr || strip == nullptr || strip->core.groupData == nullptr)
        return;

    colorPicker.reset();
    colorPicker = std::make_unique<TV2GroupColorPicker> (groupIndex, strip->core.groupData->GroupColor);
    showPopup (*colorPicker);
}

void MixerPage::CloseColorPicker (int groupIndex)
{
    auto* strip = getSubGroupStrip (groupIndex);
    if (colorPicker == nullptr || colorPicker->group != groupIndex || ! colorPicker->isVisible() || strip == nullptr
        || strip->core.groupData == nullptr)
        return;

    // The choice reaches the group record only here, on closing; then the strip is updated from
    // it.
    strip->core.groupData->GroupColor = colorPicker->selectedColour;
    strip->UpdateGroupData (strip->core.groupData, true);

    juce::Desktop::getInstance().getAnimator().fadeOut (colorPicker.get(), popupFadeMs);
}
