#pragma once

#include "editor/EditorFeature.h"

/** Keyboard shortcuts, files dropped onto the window, and stepping through
    tracks. The editor passes on every key that no child used (keyPressed)
    and every file drag (isInterestedInFileDrag, filesDropped). Owned by the
    editor; message thread only. */
class KeyboardAndDrop : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~KeyboardAndDrop() override;

    /** A key no child used; true when it was acted on. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin);

    bool isInterestedInFileDrag (const juce::StringArray& files);
    void filesDropped (const juce::StringArray& files, int x, int y);

private:
    JUCE_DECLARE_NON_COPYABLE (KeyboardAndDrop)
};
