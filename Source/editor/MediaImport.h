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

    void registerRoutes (UiEventRoutes& ui, EditorMessageRoutes& messages) override;

    /** The current song receives these audio files, after asking how to
        import them when the options say so. */
    void AddFilesToSongWithRequests (const juce::Array<juce::URL>& files);

    /** One new song for each MIDI or karaoke file. */
    void CreateMultipleSongsFromFileSelector (const juce::Array<juce::URL>& files);

    /** The progress overlay of a conversion while it runs; null otherwise. */
    std::unique_ptr<juce::Component> loaderOverlay;

    /** An audio import has ended with this many files converted. */
    void conversionDone (int numFiles);

private:
    JUCE_DECLARE_NON_COPYABLE (MediaImport)
};
