#include "support/TestKit.h"

#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit
{
namespace
{
    juce::String getEnv (const char* name, bool& present)
    {
        const char* value = std::getenv (name);
        present = value != nullptr;
        return present ? juce::String (value) : juce::String();
    }
} // namespace

void TempHomeTest::SetUp()
{
    bool hadHome = false;
    previousHome = getEnv ("HOME", hadHome);
    previousXdgConfig = getEnv ("XDG_CONFIG_HOME", hadXdgConfig);

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tovrana-test-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_TRUE (scratch().createDirectory().wasOk());

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
}

void TempHomeTest::TearDown()
{
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    if (hadXdgConfig)
        setenv ("XDG_CONFIG_HOME", previousXdgConfig.toRawUTF8(), 1);

    if (home.isDirectory())
        home.deleteRecursively();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    auto* mm = juce::MessageManager::getInstance();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

float sineSample (const SineSpec& tone, int /*channel*/, juce::int64 index)
{
    return tone.amplitude
         * (float) std::sin (juce::MathConstants<double>::twoPi * tone.frequency * (double) index / tone.sampleRate);
}

namespace
{
    std::unique_ptr<juce::AudioFormat> formatFor (AudioFileKind kind)
    {
        switch (kind)
        {
            case AudioFileKind::wav:  return std::make_unique<juce::WavAudioFormat>();
            case AudioFileKind::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case AudioFileKind::flac: return std::make_unique<juce::FlacAudioFormat>();
            case AudioFileKind::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
        }
        return {};
    }

    juce::File writeBuffer (const juce::File& file, juce::AudioFormat& format,
                            const juce::AudioBuffer<float>& buffer, double sampleRate,
                            int bitsPerSample, int quality)
    {
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        EXPECT_TRUE (stream->openedOk()) << file.getFullPathName();

        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(),
                                    bitsPerSample, {}, quality));
        EXPECT_NE (writer, nullptr) << "no writer for " << file.getFullPathName();
        if (writer == nullptr)
            return file;

        stream.release(); // the writer owns it now
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        writer.reset();
        return file;
    }
} // namespace

juce::File writeSineFile (const juce::File& file, AudioFileKind kind, const SineSpec& tone)
{
    const auto numSamples = (int) std::llround (tone.seconds * tone.sampleRate);
    juce::AudioBuffer<float> buffer (tone.numChannels, numSamples);

    for (int c = 0; c < tone.numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, sineSample (tone, c, i));

    auto format = formatFor (kind);
    const auto bits = kind == AudioFileKind::ogg ? 16 : tone.bitsPerSample;
    const auto quality = kind == AudioFileKind::ogg ? 8 : 0;
    return writeBuffer (file, *format, buffer, tone.sampleRate, bits, quality);
}

juce::File writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer,
                         double sampleRate, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    return writeBuffer (file, wav, buffer, sampleRate, bitsPerSample, 0);
}

//==============================================================================
ReadOnlyFolder::ReadOnlyFolder (const juce::File& f)
    : folder (f)
{
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    if (::geteuid() == 0)
        immutableSet = setImmutable (true);

    const auto probe = folder.getChildFile ("probe");
    readOnly = ! probe.create().wasOk();
    probe.deleteFile();
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (immutableSet)
        setImmutable (false);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

bool ReadOnlyFolder::setImmutable (bool immutable) const
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;

    int flags = 0;
    bool done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close (fd);
    return done;
}

//==============================================================================
namespace
{
    std::map<juce::String, std::function<int (const juce::StringArray&)>>& childPrograms()
    {
        static std::map<juce::String, std::function<int (const juce::StringArray&)>> programs;
        return programs;
    }
} // namespace

ChildProgram::ChildProgram (const char* name, std::function<int (const juce::StringArray&)> main)
{
    childPrograms()[name] = std::move (main);
}

int runChildProgram (const juce::String& name, const juce::StringArray& arguments)
{
    const auto found = childPrograms().find (name);
    return found != childPrograms().end() ? found->second (arguments) : 127;
}

juce::File testExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
} // namespace testkit
