#pragma once

#include "PluginUI.h"

/** A component that owns a PluginUI built from a named UI-definition resource
    and stretches it to its own size (width and height scaled independently).
    The base of the channel strip, the subgroup strip, the song card and the
    song properties page. Its UI leaves the widgets' tips to the tooltip
    window of the window's UI. Owned by its parent; message thread only.
*/
class ComponentWithXMLContent : public juce::Component,
                                public juce::KeyListener
{
public:
    /** Builds the UI from the resource of that file name ("SubGroup.xml" is the
        resource "SubGroup_xml") and takes the document's design size. A
        missing or empty resource gives an empty UI of size 0 that shows
        nothing. */
    explicit ComponentWithXMLContent (const juce::String& resourceFileName);
    ~ComponentWithXMLContent() override;

    void resized() override;

    using juce::Component::keyPressed;

    /** Never consumes a key; subclasses may handle keys in their overrides. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    std::unique_ptr<PluginUI> xmlUI;
    const juce::String resourceFileName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithXMLContent)
};
