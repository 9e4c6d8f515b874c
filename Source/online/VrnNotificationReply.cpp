/*
 * Turns a reply's text into the unread entries and at most one update notice. parse() first checks
 * length, processing instructions, root and ending, and sets ok only when these hold; from then on
 * a child that fails a filter is skipped without failing the reply. IDs from the file and from the
 * reply go through the same leadingInteger(), so both sides are compared alike.
 */
#include "online/VrnNotificationReply.h"

#include "library/SafeFiles.h"
#include "platform/UrlLauncher.h"

#include <array>
#include <climits>
#include <optional>

namespace VrnNotificationReply
{
int leadingInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    // One sign at most is taken: "-5" gives -5, while "+-5" stops at the second sign and gives 0.
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    long long value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        // The value is capped at one past INT_MAX after each digit, so a long run of digits cannot
        // overflow it. That one extra step keeps INT_MIN reachable: 2147483648 becomes -2147483648
        // when negated, and is limited to 2147483647 otherwise.
        value = value * 10 + (long long) (p.getAndAdvance() - '0');
        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1;
    }

    if (negative)
        value = -value;
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

namespace
{
using Version = std::array<int, 3>;

std::optional<Version> versionNumbers (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", {});
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;

    // Parts left out stay 0, so "2.6" equals "2.6.0".
    Version v { 0, 0, 0 };
    for (int i = 0; i < parts.size(); ++i)
    {
        // Six digits at most keep the number well inside the int range; "2..1" fails here because
        // of its empty middle part.
        if (parts[i].isEmpty() || parts[i].length() > 6 || ! parts[i].containsOnly ("0123456789"))
            return std::nullopt;
        v[(size_t) i] = parts[i].getIntValue();
    }
    return v;
}

/** Whether the text ends where its root element ends, with the root's end
    tag (or the root closed in its own tag when it is empty). The framework's
    parser forgives missing end tags, so a reply cut short is caught here. */
bool endsWithTheRoot (const juce::String& text, const juce::XmlElement& root)
{
    const auto t = text.trimEnd();
    if (root.getNumChildElements() == 0 && root.getAllSubText().isEmpty() && t.endsWith ("/>"))
        return true;

    // The last end tag must also be the last thing in the text: a comment after the root would
    // become part of the name below and fail the comparison.
    const auto endTag = t.lastIndexOf ("</");
    if (endTag < 0 || ! t.endsWithChar ('>'))
        return false;

    const auto name = t.substring (endTag + 2, t.length() - 1).trimEnd();
    return name.equalsIgnoreCase (root.getTagName());
}

/** Whether a processing instruction ("<?...?>") stands anywhere but at the
    very start (the XML declaration). The framework's parser never returns
    from text that follows such an instruction inside an element, and the
    service sends none, so a reply holding one is refused before parsing. */
bool hasLaterProcessingInstruction (const juce::String& text)
{
    const auto first = text.indexOf ("<?");
    if (first < 0)
        return false;

    const auto isDeclaration = text.substring (0, first).trim().isEmpty();
    // The search resumes after the first "<?", so a declaration followed by a second one is
    // caught. Plain text is searched, so "<?" inside a comment counts too.
    return ! isDeclaration || text.indexOf (first + 2, "<?") >= 0;
}

bool passesProductAndSystem (const juce::XmlElement& e, const Filter& filter)
{
    const auto product = e.getStringAttribute ("Product_Code");
    if (product.isNotEmpty() && product != filter.productCode)
        return false;

    const auto system = e.getStringAttribute ("OS_Name");
    // With no platform word, an item that names a system is dropped rather than matched.
    return system.isEmpty() || (filter.platformWord.isNotEmpty() && system.containsIgnoreCase (filter.platformWord));
}
} // namespace

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = versionNumbers (candidate);
    const auto b = versionNumbers (current);
    // The arrays compare number by number from the left: 2.10.0 is newer than 2.9.5 because 10 >
    // 9. Equal versions are not newer.
    return a.has_value() && b.has_value() && *a > *b;
}

Result parse (const juce::String& text, const Filter& filter)
{
    Result result;
    if (text.length() > maxReplyCharacters || hasLaterProcessingInstruction (text))
        return result;

    const auto root = SafeFiles::parseXmlText (text);
    if (root == nullptr || ! SafeFiles::tagIs (*root, "Notifications") || ! endsWithTheRoot (text, *root))
        return result;

    // A reply whose children are all filtered out still counts as good, with no entries.
    result.ok = true;

    juce::Array<int> read;
    for (const auto& item : filter.readIds)
        read.addIfNotAlreadyThere (leadingInteger (item));

    for (auto* e : root->getChildIterator())
    {
        if (SafeFiles::tagIs (*e, "Entry"))
        {
            if (! passesProductAndSystem (*e, filter))
                continue;

            Entry entry;
            entry.ID = leadingInteger (e->getStringAttribute ("ID"));
            if (read.contains (entry.ID))
                continue;

            entry.dateTimeCreated = e->getStringAttribute ("Date_Time_Created");
            entry.text = e->getAllSubText();
            entry.link = e->getStringAttribute ("Link");
            result.entries.add (entry);
        }
        else if (SafeFiles::tagIs (*e, "Update") && result.newVersion.isEmpty())
        {
            // The first update that passes the tests below wins; one that fails leaves newVersion
            // empty, so the next is still considered.
            const auto version = e->getStringAttribute ("Version").trim();
            const auto link = e->getStringAttribute ("Link").trim();
            if (passesProductAndSystem (*e, filter) && isNewerVersion (version, filter.programVersion)
                && UrlLauncher::isAcceptableLink (link))
            {
                result.newVersion = version;
                result.newVersionLink = link;
            }
        }
    }

    return result;
}
} // namespace VrnNotificationReply
