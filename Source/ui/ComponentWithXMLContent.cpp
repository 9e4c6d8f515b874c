/*
 * Hosts one PluginUI and stretches it by a transform, so its widgets keep their design coordinates
 * at any size. The constructor parses the document before it takes over the UI's size; resized
 * then scales each axis by this component's size over that one.
 */
#include "ComponentWithXMLContent.h"

#include "PluginUIResources.h"

ComponentWithXMLContent::ComponentWithXMLContent (const juce::String& fileName)
    : xmlUI (std::make_unique<PluginUI> (false)), resourceFileName (fileName)
{
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (*xmlUI);
    xmlUI->ParseXmlUI (PluginUIResources::findDocumentText (resourceFileName));

    setSize (xmlUI->getWidth(), xmlUI->getHeight());
}

ComponentWithXMLContent::~ComponentWithXMLContent()
{
    removeKeyListener (this);
    xmlUI.reset();
}

void ComponentWithXMLContent::resized()
{
    // Content without a size cannot be scaled: it keeps no transform and
    // shows nothing, instead of an infinite scale.
    if (xmlUI->getWidth() <= 0 || xmlUI->getHeight() <= 0)
    {
        xmlUI->setTransform ({});
        return;
    }

    // A 200 x 100 design shown at 300 x 100 gets the factors 1.5 and 1.0.
    xmlUI->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) xmlUI->getWidth(),
                                                       (float) getHeight() / (float) xmlUI->getHeight()));
}

bool ComponentWithXMLContent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}
