#pragma once

// Drives the file dialog that shows where no desktop chooser is installed,
// as a user does: its browser, its name box and its buttons.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace filedialogtest
{
/** The first component of this kind below parent (depth first) that matches. */
template <typename Kind>
Kind* findInside (juce::Component& parent, const std::function<bool (Kind&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* k = dynamic_cast<Kind*> (child); k != nullptr && (matches == nullptr || matches (*k)))
            return k;
        if (auto* k = findInside<Kind> (*child, matches))
            return k;
    }
    return nullptr;
}

/** The browser of the file dialog that is modal now; null without one. */
inline juce::FileBrowserComponent* shownFileBrowser()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr ? findInside<juce::FileBrowserComponent> (*modal) : nullptr;
}

/** A button of the dialog that holds this component, by its text. */
inline juce::TextButton* dialogButton (juce::Component& inside, const juce::String& text)
{
    return findInside<juce::TextButton> (*inside.getTopLevelComponent(),
                                         [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

/** Presses the dialog's Save or Open. */
inline void pressActionButton (juce::FileBrowserComponent& browser)
{
    auto* button = dialogButton (browser, browser.getActionVerb());
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (button->isEnabled());
    button->triggerClick();
}
} // namespace filedialogtest
