#include "PluginUILayout.h"

#include <optional>

namespace PluginUILayout
{
namespace
{
constexpr juce::int64 limit = juce::int64 (1) << 30;

int clampResult (juce::int64 value) noexcept
{
    return (int) juce::jlimit (-limit, limit, value);
}

bool isLetter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

/** One match of "([A-Za-z]+)?[ ]*([-+])?[ ]*([0-9]+)?([%])*" at a start index. */
struct Match
{
    juce::String word;
    juce::juce_wchar sign = 0;
    bool hasNumber = false;
    juce::int64 number = 0;
    bool percent = false;
};

/** Matches the expression pattern at index start (the pattern is greedy and
    its parts can only follow each other one way, so no backtracking is
    needed). Without a number the match fails when the number is required. */
std::optional<Match> matchAt (const juce::String& text, int start, bool numberRequired)
{
    const auto length = text.length();
    auto i = start;
    Match m;

    while (i < length && isLetter (text[i]))
        ++i;

    m.word = text.substring (start, i);

    while (i < length && text[i] == ' ')
        ++i;

    if (i < length && (text[i] == '+' || text[i] == '-'))
        m.sign = text[i++];

    while (i < length && text[i] == ' ')
        ++i;

    while (i < length && isDigit (text[i]))
    {
        m.hasNumber = true;
        m.number = juce::jmin (limit, m.number * 10 + (text[i++] - '0'));
    }

    if (numberRequired && ! m.hasNumber)
        return std::nullopt;

    m.percent = m.hasNumber && i < length && text[i] == '%';
    return m;
}

/** The first match from the left, as a regular-expression search finds it. */
std::optional<Match> search (const juce::String& text, bool numberRequired)
{
    for (int start = 0; start <= text.length(); ++start)
        if (auto m = matchAt (text, start, numberRequired))
            return m;

    return std::nullopt;
}

struct Word
{
    const char* name;
    juce::int64 value;
};

/** The value of the last table word the found word contains, if any. */
template <size_t N>
std::optional<juce::int64> wordValue (const juce::String& word, const Word (&table)[N])
{
    std::optional<juce::int64> base;

    if (word.isNotEmpty())
        for (auto& entry : table)
            if (word.containsIgnoreCase (entry.name))
                base = entry.value;

    return base;
}

int combine (std::optional<juce::int64> base, const Match& m)
{
    const auto b = base.value_or (0);

    if (m.sign == '+')
        return clampResult (b + m.number);

    if (m.sign == '-')
        return clampResult (b - m.number);

    return clampResult (base.has_value() ? b : m.number);
}
} // namespace

int evalPosition (const Context& c, int axis, const juce::String& expression)
{
    const auto m = search (expression, false);
    if (! m.has_value())
        return 0;

    const auto& r = c.reference;
    const Word table[] = {
        { "bottom", juce::int64 (r.getY()) + r.getHeight() },
        { "center", axis == 0 ? r.getWidth() / 2 : r.getHeight() / 2 },
        { "last", axis == 0 ? c.lastX : c.lastY },
        { "left", r.getX() },
        { "right", juce::int64 (r.getX()) + r.getWidth() },
        { "top", r.getY() },
    };

    return combine (wordValue (m->word, table), *m);
}

int evalSize (const Context& c, int axis, const juce::String& expression)
{
    const auto m = search (expression, true);
    if (! m.has_value())
        return 0;

    const auto& r = c.reference;

    if (m->percent)
    {
        const auto whole = axis == 0 ? r.getWidth() : r.getHeight();
        return clampResult ((juce::int64) ((float) m->number * (float) whole * 0.01f));
    }

    const Word table[] = {
        { "height", r.getHeight() },
        { "last", axis == 0 ? c.lastWidth : c.lastHeight },
        { "width", r.getWidth() },
    };

    return combine (wordValue (m->word, table), *m);
}
} // namespace PluginUILayout
