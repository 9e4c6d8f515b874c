#pragma once

#include "editor/GroupPopup.h"

/** The popup that chooses a subgroup's colour: one square button per entry
    of the song colour palette (the first one the group default colour, the
    others the palette's colours at alpha 0xC0), the current colour marked
    with a tick, and an OK button, over the whole main page.

    A click moves the tick and makes that colour the choice; OK sends
    "CloseColorPickerForGroup=" + the group index (0-based), and the editor
    stores selectedColour in the subgroup. A current colour that no button
    carries shows no tick and stays the choice until a click.
    Owned by the mixer page; message thread only. */
class TV2GroupColorPicker : public GroupPopup
{
public:
    TV2GroupColorPicker (int group, juce::Colour current);
    ~TV2GroupColorPicker() override;

    /** The colour of button i: the group default for 0, else palette entry i
        at alpha 0xC0. */
    static juce::Colour buttonColour (int index);

    /** The tick drawn on the chosen colour's button: white on transparent,
        128 x 128. */
    static juce::Image makeTickImage();

    juce::Colour selectedColour;
    juce::OwnedArray<VrnSquareButton2> colourButtons;

    /** The tick, made once per popup. */
    const juce::Image tick;

    static constexpr int tickSize = 45;

private:
    void colourClicked (VrnSquareButton2& clicked);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TV2GroupColorPicker)
};
