#pragma once

#include <juce_core/juce_core.h>

/** The notification service's reply, read into the entries this program
    shows. The reply is XML text (parsed from text only, nothing fetched):

        <Notifications>
          <Entry Product_Code="TV00" OS_Name="Linux" ID="12"
                 Date_Time_Created="..." Link="https://...">the text</Entry>
          ...
          <Update Product_Code="TV00" OS_Name="Linux" Version="2.6.0"
                  Link="https://..."/>
        </Notifications>

    Tags are compared ignoring case, attribute names exactly; other children
    are ignored. An entry is kept when its product code is empty or this
    program's, its system name is empty or contains this system's word
    (ignoring case), and its ID (the value of the attribute's leading digits,
    0 when there are none) is not among the IDs already read. An "Update"
    that passes the same product and system filters tells of a newer
    version when its version (up to three numbers joined by points) is
    greater than this program's and its link is an https link.

    Replies longer than maxReplyCharacters, or with a processing instruction
    other than the declaration at the start, are refused before parsing, and
    a reply that does not end with the root's end tag is refused as cut short.
    Pure functions, any thread. */
namespace VrnNotificationReply
{
static constexpr int maxReplyCharacters = 1 << 20;

struct Entry
{
    int ID = 0;
    juce::String dateTimeCreated;
    juce::String text;
    juce::String link;
};

struct Filter
{
    juce::String productCode = "TV00";
    juce::String platformWord;        // the word the system names must contain
    juce::StringArray readIds;        // the items of the read-IDs file
    juce::String programVersion;      // for the update notice
};

struct Result
{
    bool ok = false; // false: not XML, another root, or too long
    juce::Array<Entry> entries;

    /** A newer version and where to get it; both empty when there is none. */
    juce::String newVersion, newVersionLink;
};

Result parse (const juce::String& text, const Filter& filter);

/** The value of the leading digits (after blanks and an optional sign),
    limited to the int range; 0 when there are none. */
int leadingInteger (const juce::String& text) noexcept;

/** Whether the candidate version ("2.6.0", at most three numbers) is newer
    than the current one; false for anything that is not such a version. */
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
} // namespace VrnNotificationReply
