#pragma once

#include "editor/EditorFeature.h"

/** Songs and set lists exchanged as packages, unpacked set-list folders
    imported, and the demo set list downloaded. Owned by the editor; message
    thread only. */
class Packages : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~Packages() override;

private:
    JUCE_DECLARE_NON_COPYABLE (Packages)
};
