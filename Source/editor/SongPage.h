#pragma once

#include "editor/EditorFeature.h"

/** Song commands (select, new, duplicate, copy, paste, edit, save, revert) and the song properties page.
    doSongAction() and selectPrevOrNextSong() are called by the other pages.
    Owned by the editor; message thread only. */
class SongPage : public EditorFeature
{
public:
    using EditorFeature::EditorFeature;
    ~SongPage() override;

private:
    JUCE_DECLARE_NON_COPYABLE (SongPage)
};
