// Opening a video file the user chose and decoding its first frames, a seek
// into it and the pictures drawn from them.
#include "FuzzTarget.h"

#include "media/VideoFile.h"

TOVRANA_FUZZ_TARGET (video_file)
{
    const auto folder = tovrana::fuzz::emptyScratchFolder();
    const auto file = folder.getChildFile ("video.mp4");
    file.replaceWithData (data, size);

    juce::String error;
    auto video = VideoFile::open (file, error);
    if (video == nullptr)
    {
        TOVRANA_FUZZ_CHECK (error.isNotEmpty());
        return 0;
    }

    TOVRANA_FUZZ_CHECK (video->getWidth() > 0 && video->getHeight() > 0);
    TOVRANA_FUZZ_CHECK (video->getDuration() >= 0.0);

    juce::Image picture;
    for (int i = 0; i < 4 && video->decodeNext(); ++i)
        video->convertInto (picture);
    if (video->seekTo (video->getDuration() * 0.5))
        video->convertInto (picture);
    if (picture.isValid())
        TOVRANA_FUZZ_CHECK (picture.getWidth() == video->getWidth() && picture.getHeight() == video->getHeight());
    return 0;
}
