#pragma once

#include "editor/EditorFeature.h"

/** Song commands (select, new, duplicate, copy, paste, edit, save, revert,
    save as) and the song properties page. Owned by the editor; message
    thread only. */
class SongPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~SongPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE (SongPage)
};
