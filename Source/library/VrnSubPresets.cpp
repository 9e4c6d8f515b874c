/*
 * Turns each call into one pass over an XML file: fileFor checks the name, read parses the file
 * and checks its root, the method works on the tree, and write puts the whole text back. The read
 * result steers the callers: missing lets SavePreset start a new document, while unusable makes it
 * stop before anything is overwritten. The folder is the only state, so calls depend on each other
 * only through the files.
 */
#include "VrnSubPresets.h"

#include "library/SafeFiles.h"

#include <BinaryData.h>

namespace
{
const juce::Identifier presetTag ("Preset");
const juce::Identifier parameterTag ("Parameter");
const juce::Identifier nameAttribute ("Name");
const juce::Identifier valueAttribute ("Value");

// Looks at the Name attribute and not at the tag, so it serves presets under the root as well as
// parameters under a preset. The pointer belongs to the parent's tree and dies with it.
juce::XmlElement* firstNamed (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getStringAttribute (nameAttribute) == name)
            return child;
    return nullptr;
}
} // namespace

VrnSubPresets::VrnSubPresets (const juce::File& dataFolder) : folder (dataFolder) {}

juce::File VrnSubPresets::fileFor (const juce::String& fileName) const
{
    // Separators and dot names would let getChildFile resolve to a place outside the folder, as
    // "../x.xml" would. The empty File returned instead is what callers compare with juce::File().
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsAnyOf ("/\\"))
        return {};
    return folder.getChildFile (fileName);
}

VrnSubPresets::ReadResult VrnSubPresets::read (const juce::String& fileName,
                                               std::unique_ptr<juce::XmlElement>& root) const
{
    const auto file = fileFor (fileName);
    if (file == juce::File())
        return ReadResult::unusable;
    if (! file.exists())
        return ReadResult::missing;

    root = SafeFiles::parseXmlFile (file);
    if (root == nullptr || ! SafeFiles::tagIs (*root, fileName))
    {
        // Clears a document with the wrong root, so the caller holds a tree only when the result
        // is ok.
        root.reset();
        return ReadResult::unusable;
    }
    return ReadResult::ok;
}

bool VrnSubPresets::write (const juce::String& fileName, const juce::XmlElement& root) const
{
    return SafeFiles::writeTextAtomically (fileFor (fileName), root.toString());
}

juce::StringArray VrnSubPresets::GetPresetList (const juce::String& fileName) const
{
    juce::StringArray names;
    std::unique_ptr<juce::XmlElement> root;
    if (read (fileName, root) == ReadResult::ok)
        for (auto* child : root->getChildIterator())
            if (child->getTagName() == presetTag.toString())
                names.add (child->getStringAttribute (nameAttribute));
    return names;
}

VrnSubPresets::ParameterMap VrnSubPresets::LoadPreset (const juce::String& fileName,
                                                       const juce::String& presetName) const
{
    ParameterMap parameters;
    std::unique_ptr<juce::XmlElement> root;
    if (read (fileName, root) != ReadResult::ok)
        return parameters;

    // emplace leaves an existing key alone: "Gain" = 1 followed by "Gain" = 2 loads as 1. That is
    // also the element SavePreset updates, since firstNamed stops at the first match.
    if (const auto* preset = firstNamed (*root, presetName))
        for (const auto* parameter : preset->getChildIterator())
            parameters.emplace (parameter->getStringAttribute (nameAttribute),
                                parameter->getStringAttribute (valueAttribute));
    return parameters;
}

bool VrnSubPresets::SavePreset (const juce::String& fileName, const juce::String& presetName,
                                const ParameterMap& parameters)
{
    std::unique_ptr<juce::XmlElement> root;
    switch (read (fileName, root))
    {
        case ReadResult::unusable:
            return false;
        case ReadResult::missing:
            root = std::make_unique<juce::XmlElement> (fileName);
            break;
        case ReadResult::ok:
            break;
    }

    // Both ways out of the switch that reach this point leave root set, either parsed or newly
    // made with the file name as its tag.
    auto* preset = firstNamed (*root, presetName);
    if (preset == nullptr)
    {
        preset = root->createNewChildElement (presetTag);
        preset->setAttribute (nameAttribute, presetName);
    }

    for (const auto& [key, value] : parameters)
    {
        auto* parameter = firstNamed (*preset, key);
        if (parameter == nullptr)
        {
            parameter = preset->createNewChildElement (parameterTag);
            parameter->setAttribute (nameAttribute, key);
        }
        parameter->setAttribute (valueAttribute, value);
    }

    return write (fileName, *root);
}

bool VrnSubPresets::DeletePreset (const juce::String& fileName, const juce::String& presetName)
{
    std::unique_ptr<juce::XmlElement> root;
    if (read (fileName, root) != ReadResult::ok)
        return false;

    auto* preset = firstNamed (*root, presetName);
    if (preset == nullptr)
        return false;

    // The flag true also deletes the element, so preset must not be used after this call.
    root->removeChildElement (preset, true);
    return write (fileName, *root);
}

void VrnSubPresets::InstallFactoryBank (const juce::String& fileName)
{
    const auto file = fileFor (fileName);
    if (file == juce::File() || file.exists())
        return;

    // Follows the naming of embedded resources: dots become underscores and hyphens vanish, so
    // "A-B.xml" is looked up as "AB_xml".
    const auto resourceName = fileName.replaceCharacter ('.', '_').removeCharacters ("-");
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    // Existing CRLF pairs are first reduced to LF; otherwise the second replacement would turn
    // them into "\r\r\n".
    const auto text = SafeFiles::fromLatin1 (data, (size_t) size);
    SafeFiles::writeTextAtomically (file, text.replace ("\r\n", "\n").replace ("\n", "\r\n"));
}
