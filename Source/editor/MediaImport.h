#pragma once

#include "editor/EditorFeature.h"

/** Adding audio files to a song (referenced in place, or converted on a
    worker behind a progress overlay) and creating songs from MIDI files.
    Owned by the editor; message thread only. */
class MediaImport : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~MediaImport() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MediaImport)
};
