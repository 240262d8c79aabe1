// Typed text to parameter values. Hosts hand the parameters whatever their users type (and their
// own display text), so the whole text must be read: a number, then at most one unit of the
// parameter's kind. Anything else is not a value.

#include "processor/Parameters.h"

#include <cmath>
#include <string>

namespace orvane
{
namespace
{
struct UnitScale
{
    const char* unit; // lower case, without spaces; "" for a bare number
    double factor;
};

constexpr UnitScale gainUnits[] = {{"", 1.0}, {"db", 1.0}};
constexpr UnitScale msUnits[] = {{"", 1.0}, {"ms", 1.0}, {"msec", 1.0}, {"s", 1000.0}, {"sec", 1000.0}};
constexpr UnitScale percentUnits[] = {{"", 1.0}, {"%", 1.0}};
constexpr UnitScale frequencyUnits[] = {{"", 1.0}, {"hz", 1.0}, {"k", 1000.0}, {"khz", 1000.0}};
constexpr UnitScale plainUnits[] = {{"", 1.0}};

// The text without spaces, in lower case, with the typographic minus made a plain one.
std::string compact(const juce::String& text)
{
    const auto normalised = text.replace(juce::CharPointer_UTF8("\xe2\x88\x92"), "-").toLowerCase();
    std::string result;
    for (const char c : normalised.toStdString())
        if (!std::isspace((unsigned char) c))
            result += c;
    return result;
}

// A signed decimal number at the start of the text: digits with at most one '.' or ',' and at
// least one digit. Returns the number and where the rest starts.
std::optional<std::pair<double, size_t>> leadingNumber(const std::string& text)
{
    size_t i = 0;
    double sign = 1.0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        sign = text[i++] == '-' ? -1.0 : 1.0;

    std::string digits;
    bool seenPoint = false, seenDigit = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (std::isdigit((unsigned char) c))
        {
            digits += c;
            seenDigit = true;
        }
        else if ((c == '.' || c == ',') && !seenPoint)
        {
            digits += '.';
            seenPoint = true;
        }
        else
            break;
    }
    if (!seenDigit)
        return std::nullopt;
    return std::pair{sign * std::strtod(digits.c_str(), nullptr), i};
}

template <size_t N> std::optional<float> numberInUnits(const juce::String& text, const UnitScale (&units)[N])
{
    const auto compacted = compact(text);
    const auto number = leadingNumber(compacted);
    if (!number.has_value())
        return std::nullopt;
    const auto unit = compacted.substr(number->second);
    for (const auto& scale : units)
        if (unit == scale.unit)
        {
            const double value = number->first * scale.factor;
            if (!std::isfinite(value) || std::abs(value) > 1.0e9)
                return std::nullopt;
            return (float) value;
        }
    return std::nullopt;
}
} // namespace

std::optional<float> gainFromText(const juce::String& text)
{
    return numberInUnits(text, gainUnits);
}

std::optional<float> msFromText(const juce::String& text)
{
    return numberInUnits(text, msUnits);
}

std::optional<float> percentFromText(const juce::String& text)
{
    return numberInUnits(text, percentUnits);
}

std::optional<float> frequencyFromText(const juce::String& text)
{
    return numberInUnits(text, frequencyUnits);
}

std::optional<float> qFromText(const juce::String& text)
{
    return numberInUnits(text, plainUnits);
}

std::optional<int> shapeFromText(const juce::String& text)
{
    const auto typed = compact(text);
    const auto& names = guideShapeNames();
    for (int i = 0; i < names.size(); ++i)
        if (!typed.empty() && typed == compact(names[i]))
            return i;
    return std::nullopt;
}

std::optional<bool> switchFromText(const juce::String& text)
{
    const auto typed = compact(text);
    for (const char* on : {"on", "yes", "true", "1"})
        if (typed == on)
            return true;
    for (const char* off : {"off", "no", "false", "0"})
        if (typed == off)
            return false;
    return std::nullopt;
}
} // namespace orvane
