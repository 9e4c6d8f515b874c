#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** How the attribute texts of a UI-definition document are read.

    Every attribute of a document is written in one of a few forms (text,
    integer, number, switch, colour, resource file). The forms are read here
    once, when the document is built, so that every widget type reads them the
    same way. Attribute names are matched exactly (case-sensitive) and the
    first attribute of a name counts.
*/
namespace PluginUIValues
{
/** Leading decimal integer: optional blanks, optional sign, digits; anything
    else ends it; no digits gives 0. Saturates instead of overflowing. */
int parseInteger (const juce::String& text) noexcept;

/** Leading decimal number with optional sign, fraction and exponent (1, -12,
    0.75, 2e3); no number gives 0. Never returns an infinite value or NaN:
    "inf", "nan" and numbers too large for a double read as 0. */
double parseNumber (const juce::String& text) noexcept;

/** True when the first non-blank character is one of 1, t, T, y, Y. */
bool parseSwitch (const juce::String& text) noexcept;

/** The hexadecimal digits of the text, read left to right, form a 32-bit ARGB
    value; every other character is skipped and only the last eight digits
    count ("0xFF202020", "#FF202020"; six digits give alpha 0). */
juce::Colour parseColour (const juce::String& text) noexcept;

/** The text of a Parameter element: all text inside it (its children's
    included) in document order, trimmed of blanks and line breaks at both
    ends, with every tab removed. */
juce::String textContent (const juce::XmlElement& element);

//==============================================================================
/** The forms an attribute can be written in. */
enum class Form
{
    text,
    integer,
    number,
    switchValue,
    colour,
    resourceFile
};

/** One attribute that a widget type reads, with the default used when the
    attribute is absent (written as the document would write it). The list of
    a type's attributes documents the type and is what its builder reads. */
struct Attribute
{
    const char* name;
    Form form;
    const char* defaultText;
};

/** Reads the declared attributes of one element (a type element or, for the
    types without one, the Parameter element). An absent attribute takes its
    declared default, read in the same form. */
class AttributeReader
{
public:
    AttributeReader (const juce::XmlElement* element, const std::vector<Attribute>& declared);

    /** The attribute's text as written, or its declared default. */
    juce::String text (const char* name) const;

    int integer (const char* name) const { return parseInteger (text (name)); }
    double number (const char* name) const { return parseNumber (text (name)); }
    bool switchOn (const char* name) const { return parseSwitch (text (name)); }
    juce::Colour colour (const char* name) const { return parseColour (text (name)); }

    /** True when the text (or the default) is empty: "not set" for the
        attributes whose effect applies only when given. */
    bool isEmpty (const char* name) const { return text (name).isEmpty(); }

    /** True when the element itself carries the attribute. */
    bool isPresent (const char* name) const;

private:
    const Attribute* find (const char* name) const noexcept;

    const juce::XmlElement* element;
    const std::vector<Attribute>& declared;
};
} // namespace PluginUIValues
