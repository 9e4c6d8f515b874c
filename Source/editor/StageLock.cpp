#include "editor/StageLock.h"

#include "ui/PluginUI.h"
#include "ui/PluginUIResources.h"
#include "widgets/LockUnlockScreen.h"

StageLock::StageLock (PluginProjectAudioProcessorEditor& owner) : EditorFeature (owner) {}

StageLock::~StageLock() = default;

void StageLock::ShowLockScreen (const juce::String& pageID)
{
    auto* page = ui().getTabContentComponentByTabID (pageID); // the first page of that ID
    if (page == nullptr)
        return;

    const auto picture = PluginUIResources::find (PluginUIResources::resourceNameForFile (lockPicture));
    if (picture.isEmpty())
        return;

    lockScreen = std::make_unique<LockUnlockScreen> (
        juce::ImageCache::getFromMemory (picture.data, picture.size));

    // Above every child of the page, also those added to it later (the
    // shared bars arrive with each change of page).
    lockScreen->setAlwaysOnTop (true);
    page->addChildComponent (*lockScreen);
    lockScreen->setBounds (page->getLocalBounds());
    lockScreen->locked = true;
    lockScreen->setVisible (true);
    lockScreen->repaint();
}

void StageLock::pageShown (int, const juce::String&)
{
    if (lockScreen != nullptr && lockScreen->isVisible())
        lockScreen->toFront (false);
}
