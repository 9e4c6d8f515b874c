#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>

/** Named presets of five kinds (subgroups, channel dynamics, channel
    equaliser, delay, reverb), each kind in its own XML file in the data folder.

    A preset is a flat list of named text parameters. The root element of a
    file is named after the file itself ("DLY_Presets.xml"), compared ignoring
    case; preset and parameter names are compared exactly. Every operation
    reads the file, changes the document and writes it back atomically within
    one call; nothing is cached. A file that does not parse, or whose root has
    another name, reads as a file without presets and is never written.

    Owned by the processor; message thread only.
*/
class VrnSubPresets
{
public:
    using ParameterMap = std::map<juce::String, juce::String>;

    static constexpr auto groupFile = "GRP_Presets.xml";
    static constexpr auto dynamicsFile = "DYN_Presets.xml";
    static constexpr auto equaliserFile = "EQ_Presets.xml";
    static constexpr auto delayFile = "DLY_Presets.xml";
    static constexpr auto reverbFile = "REV_Presets.xml";

    /** The files of the kinds 0 subgroups, 1 dynamics, 2 equaliser, 3 delay, 4 reverb. */
    static constexpr std::array<const char*, 5> kindFiles { groupFile, dynamicsFile, equaliserFile, delayFile,
                                                            reverbFile };

    explicit VrnSubPresets (const juce::File& dataFolder);

    /** The names of the file's presets in file order; empty when the file is
        missing, unreadable or not a preset file of that name. */
    juce::StringArray GetPresetList (const juce::String& fileName) const;

    /** The parameters of the first preset named presetName (the first of a
        repeated key wins); empty when there is no such preset. */
    ParameterMap LoadPreset (const juce::String& fileName, const juce::String& presetName) const;

    /** Creates or updates a preset: an existing preset keeps its place and the
        parameters not given; new parameters are appended in key order.
        Returns false, writing nothing, when the existing file is unreadable or
        not a preset file of that name, or when the write fails. */
    bool SavePreset (const juce::String& fileName, const juce::String& presetName, const ParameterMap& parameters);

    /** Removes the first preset named presetName. Returns true when one was
        removed and the file written. */
    bool DeletePreset (const juce::String& fileName, const juce::String& presetName);

    /** When the file does not exist and an embedded resource named after it
        ("DYN_Presets.xml" gives "DYN_Presets_xml") has content, writes that
        content as the file. An existing file is never touched. */
    void InstallFactoryBank (const juce::String& fileName);

    juce::File getFolder() const { return folder; }

private:
    enum class ReadResult { missing, ok, unusable };

    /** The file of a preset file name, or an invalid File for a name that is
        not a single file name. */
    juce::File fileFor (const juce::String& fileName) const;
    ReadResult read (const juce::String& fileName, std::unique_ptr<juce::XmlElement>& root) const;
    bool write (const juce::String& fileName, const juce::XmlElement& root) const;

    juce::File folder;
};
