#pragma once

#include "editor/EditorFeature.h"

/** The stage lock: an overlay that covers a page against stray touches
    until the user unlocks it. Owned by the editor; message thread only. */
class StageLock : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~StageLock() override;

    /** Covers the page with that Panel ID with the lock overlay. */
    void ShowLockScreen (const juce::String& pageID);

private:
    JUCE_DECLARE_NON_COPYABLE (StageLock)
};
