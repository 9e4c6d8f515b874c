#pragma once

#include "editor/EditorFeature.h"

/** The effect page: the delay (FX 1) and the reverb (FX 2), tap tempo, and
    the five sub-preset lists (FillAllPresetLists runs while the user
    interface is built and after a preset is saved or deleted). Owned by the
    editor; message thread only. */
class EffectsPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~EffectsPage() override;

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The delay's, or the reverb's, controls show the current song's
        settings and the effect takes them; nothing without a song. */
    void RestoreAllDelayParameters();
    void RestoreAllReverbParameters();

    /** Refills the five sub-preset lists from the preset files. */
    void FillAllPresetLists();

private:
    JUCE_DECLARE_NON_COPYABLE (EffectsPage)
};
