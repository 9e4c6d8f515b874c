#pragma once

class PluginUI;
class VrnSubPresets;

/** The preset lists of the main user interface: "cmb_SubPreset_Group",
    "cmb_SubPreset_ChannelDyn", "cmb_SubPreset_ChannelEq",
    "cmb_SubPreset_Delay" and "cmb_SubPreset_Reverb".

    The editor's FillAllPresetLists: each list that exists is cleared and
    gets "Reset" (item ID 1, in red), then the names of its kind's stored
    presets in file order (item IDs 2, 3, ...). Empty names and stored
    presets named "Reset" are not offered. Run when the main UI has been
    built and after every save or delete of a preset. Message thread.
*/
void fillAllPresetLists (PluginUI& mainUI, const VrnSubPresets& presets);
