/*
 * Turns attribute text into typed values without ever reporting an error: malformed input gives 0,
 * off or whatever could be read. AttributeReader finds the text, from the element or from the
 * declared default, and its typed getters pass that text to the parsers here, so defaults and
 * document values follow the same rules. The parsers keep no state.
 */
#include "PluginUIValues.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace PluginUIValues
{
namespace
{
// The zero that ends a string is neither blank nor digit, so the scanning loops stop there without
// a length check.
bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

int parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (isBlank (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;

    // The limit is applied after each digit, so the 64-bit product cannot overflow however long
    // the text is. "3000000000" ends at 2147483647, and with a minus sign at -2147483647.
    while (isDigit (*p))
        value = juce::jmin (limit, value * 10 + (p.getAndAdvance() - '0'));

    return (int) (negative ? -value : value);
}

double parseNumber (const juce::String& text) noexcept
{
    // Only the characters of a plain decimal number are passed on, so that
    // "inf", "nan" and hexadecimal forms never reach strtod.
    auto p = text.getCharPointer();

    while (isBlank (*p))
        ++p;

    std::string number;

    if (*p == '-' || *p == '+')
        number += (char) p.getAndAdvance();

    bool anyDigits = false;

    while (isDigit (*p))
    {
        number += (char) p.getAndAdvance();
        anyDigits = true;
    }

    if (*p == '.')
    {
        number += (char) p.getAndAdvance();

        while (isDigit (*p))
        {
            number += (char) p.getAndAdvance();
            anyDigits = true;
        }
    }

    // Catches a lone sign or point, while ".5" and "5." both pass.
    if (! anyDigits)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        // Reads ahead on a copy, and the exponent is added only if a digit follows: "2e3" gives
        // 2000, but "2em" stays 2.
        auto q = p;
        std::string exponent (1, 'e');
        ++q;

        if (*q == '-' || *q == '+')
            exponent += (char) q.getAndAdvance();

        if (isDigit (*q))
        {
            while (isDigit (*q))
                exponent += (char) q.getAndAdvance();

            number += exponent;
        }
    }

    const auto value = std::strtod (number.c_str(), nullptr);
    return std::isfinite (value) ? value : 0.0;
}

bool parseSwitch (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (isBlank (*p))
        ++p;

    // Only this one character decides: "yes" and "10" are on, while "on" and an empty text are
    // off.
    const auto c = *p;
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

juce::Colour parseColour (const juce::String& text) noexcept
{
    juce::uint32 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        // Older digits are shifted out at the top, which is how the 0 of "0xFF202020" disappears.
        // Letters of ordinary words count as well: "red" gives 0x000000ED.
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }

    return juce::Colour (value);
}

juce::String textContent (const juce::XmlElement& element)
{
    // Line breaks inside the text survive, so a multi-line editor keeps its lines.
    return element.getAllSubText().trim().removeCharacters ("\t");
}

//==============================================================================
AttributeReader::AttributeReader (const juce::XmlElement* e, const std::vector<Attribute>& d)
    : element (e), declared (d)
{
}

const Attribute* AttributeReader::find (const char* name) const noexcept
{
    for (auto& a : declared)
        if (std::strcmp (a.name, name) == 0)
            return &a;

    return nullptr;
}

juce::String AttributeReader::text (const char* name) const
{
    // Reading an attribute the type does not declare is a fault of the type's
    // builder: its declaration list is the type's documentation.
    const auto* attribute = find (name);
    jassert (attribute != nullptr);

    // An attribute that is present but empty wins over the default: FontSize="" reads as 0, not as
    // 18.
    if (element != nullptr && element->hasAttribute (name))
        return element->getStringAttribute (name);

    return attribute != nullptr ? juce::String (attribute->defaultText) : juce::String();
}

bool AttributeReader::isPresent (const char* name) const
{
    return element != nullptr && element->hasAttribute (name);
}
} // namespace PluginUIValues
