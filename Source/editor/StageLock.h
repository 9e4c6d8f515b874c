#pragma once

#include "editor/EditorFeature.h"

#include <memory>

class LockUnlockScreen;

/** The stage lock: the lock buttons of the main, set-list and mixer pages
    cover their page with the lock overlay, which swallows every touch until
    the user unlocks it (a triple tap, or a press held for a second). At most
    one overlay exists; a new lock replaces the previous one.

    The overlay stays above everything on its page, also above the shared
    bars that page navigation moves onto the page after it was locked.
    Owned by the editor; message thread only. */
class StageLock : public EditorFeature
{
public:
    StageLock (PluginProjectAudioProcessorEditor& editor);
    ~StageLock() override;

    void pageShown (int tabIndex, const juce::String& tabName) override;

    /** Covers the page with that Panel ID with the lock overlay. A page ID
        that no page has, or a missing lock picture, changes nothing. */
    void ShowLockScreen (const juce::String& pageID);

    /** The overlay of the last lock (hidden once unlocked), or nullptr. */
    LockUnlockScreen* getLockScreen() const noexcept { return lockScreen.get(); }

    static constexpr const char* lockPicture = "lock_bkg.png";

private:
    std::unique_ptr<LockUnlockScreen> lockScreen;

    JUCE_DECLARE_NON_COPYABLE (StageLock)
};
