// The crash log, written by a child process that crashes on purpose.
#include "support/TestKit.h"

#include "platform/SystemText.h"
#include "support/SpawnedProcess.h"

#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace
{
class CrashLogTest : public testkit::TempHomeTest
{
protected:
    /** Runs the crashing program, with the given settings ("NAME=value") added
        to its environment, and checks that it died by a signal, as it does once
        the crash handler has run; otherwise the test says how it ended and
        shows what it printed. */
    void crash (const juce::StringArray& arguments, const juce::StringArray& environment = {})
    {
        const auto output = scratch().getChildFile ("crash-output.txt");
        ASSERT_TRUE (output.getParentDirectory().createDirectory());

        std::vector<std::string> words, settings;
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        for (const auto& setting : environment)
            settings.push_back (setting.toStdString());

        testkit::SpawnedProcess child (TOVRANA_CRASH_CHILD_PATH, std::move (words), std::move (settings),
                                       output.getFullPathName().toStdString());
        ASSERT_TRUE (child.started()) << "the crashing program did not start";
        ASSERT_TRUE (child.waitForEnd (60000)) << "the crashing program did not end\n" << output.loadFileAsString();

        EXPECT_TRUE (child.diedBySignal())
            << "the crashing program exited with code " << child.exitCode()
            << (child.exitCode() == 3 ? " (it did not crash)" : " before its crash handler ran")
            << "; it printed:\n" << output.loadFileAsString();
    }

    juce::File dataFolder() const { return home.getChildFile (".config/Varnook Sonics/Tovrana2"); }
};

struct Log
{
    std::string date, system, signal;
    std::vector<std::string> frames;
    int dayOfMonth = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};

/** Splits the log into its parts, failing the test where the form is wrong. */
Log readLog (const juce::File& file)
{
    Log log;
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // Every line ends with CR LF; no byte-order mark.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
    EXPECT_NE (text.rfind ("\xef\xbb\xbf", 0), 0u);

    static const std::regex form ("Stack trace recorded on ([0-9]{1,2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                  "([0-9]{4}) ([0-9]{1,2}):([0-9]{2}):([0-9]{2})\r\n"
                                  "Operating system: ([^\r\n]*)\r\n\r\n"
                                  "((?:[^\r\n]+\r\n)+)\r\n\r\n"
                                  "([A-Z]+ \\(signal [0-9]+\\))\r\n");
    std::smatch m;
    if (! std::regex_match (text, m, form))
    {
        ADD_FAILURE() << "the log has not the expected form:\n" << text;
        return log;
    }

    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    log.dayOfMonth = std::stoi (m[1]);
    for (int i = 0; i < 12; ++i)
        if (m[2] == months[i])
            log.month = i + 1;
    log.year = std::stoi (m[3]);
    log.hour = std::stoi (m[4]);
    log.minute = std::stoi (m[5]);
    log.second = std::stoi (m[6]);
    log.system = m[7];
    log.signal = m[9];

    const std::string frames = m[8];
    for (size_t start = 0; start < frames.size();)
    {
        const auto end = frames.find ("\r\n", start);
        log.frames.push_back (frames.substr (start, end - start));
        start = end + 2;
    }
    return log;
}

/** Seconds between the log's time, read as UTC shifted by offsetSeconds, and now. */
long long secondsFromNow (const Log& log, long offsetSeconds)
{
    std::tm t {};
    t.tm_year = log.year - 1900;
    t.tm_mon = log.month - 1;
    t.tm_mday = log.dayOfMonth;
    t.tm_hour = log.hour;
    t.tm_min = log.minute;
    t.tm_sec = log.second;
    return (long long) timegm (&t) - offsetSeconds - (long long) std::time (nullptr);
}

bool anyFrameNames (const Log& log, const std::string& name)
{
    for (const auto& f : log.frames)
        if (f.find (name) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST_F (CrashLogTest, TheApplicationsProcessorLeavesALogOfTheCrash)
{
    crash ({ "processor" });

    const auto file = dataFolder().getChildFile ("CrashLog.txt");
    ASSERT_TRUE (file.existsAsFile());
    const auto log = readLog (file);
    EXPECT_EQ (log.system, SystemText::operatingSystem().toStdString());
    EXPECT_EQ (log.signal, "SIGSEGV (signal 11)");
    EXPECT_GE (log.frames.size(), 3u);
    EXPECT_LE (log.frames.size(), 128u);
    EXPECT_TRUE (anyFrameNames (log, "crashOnPurpose")) << "the frame that crashed";
    for (const auto& frame : log.frames)
        EXPECT_TRUE (std::regex_search (frame, std::regex ("\\[0x[0-9a-f]+\\]$"))) << frame;

    const auto local = (long) juce::Time::getCurrentTime().getUTCOffsetSeconds();
    EXPECT_LT (std::llabs (secondsFromNow (log, local)), 600);

    // The text went through a temporary file, which is gone.
    EXPECT_EQ (dataFolder().findChildFiles (juce::File::findFiles, false, "*CrashLog*").size(), 1);
}

TEST_F (CrashLogTest, ACrashBeforeTheFolderExistsCreatesItAndTheNextCrashReplacesTheLog)
{
    const auto folder = scratch().getChildFile ("not/yet/there");
    ASSERT_FALSE (folder.exists());

    // A crash on a worker thread, in a zone three hours east of UTC.
    crash ({ "thread", folder.getFullPathName() }, { "TZ=XYZ-3" });
    const auto file = folder.getChildFile ("CrashLog.txt");
    ASSERT_TRUE (file.existsAsFile());
    auto log = readLog (file);
    EXPECT_EQ (log.signal, "SIGFPE (signal 8)");
    EXPECT_TRUE (anyFrameNames (log, "crashOnPurpose"));
    EXPECT_LT (std::llabs (secondsFromNow (log, 3 * 3600)), 600);

    crash ({ "abort", folder.getFullPathName() });
    log = readLog (file);
    EXPECT_EQ (log.signal, "SIGABRT (signal 6)");
    EXPECT_EQ (file.loadFileAsString().indexOf ("Stack trace recorded on"), 0);
    EXPECT_EQ (file.loadFileAsString().lastIndexOf ("Stack trace recorded on"), 0) << "only the last crash";
}
