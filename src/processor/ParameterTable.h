#pragma once

#include "processor/SuppressorSettings.h"

#include <array>
#include <cstddef>

// Every fact about the 47 host parameters, in host index order: the parameter layout, the ordered
// identifier list, the processor's value pointers and snapshot, the factory presets' limits and the
// editor's attachments all read this table. Saved projects and automation address parameters by
// identifier and index, so a row is never renamed, moved or re-ranged without a migration.
// Framework-free, so that the engine can read a range from it.
namespace orvane
{
constexpr int numParameters = 47;

enum class ParameterKind
{
    floating,
    toggle,
    choice
};

// The unit decides the label, the value-to-text function and what typed text is read as.
enum class ParameterUnit
{
    percent,
    decibels,
    milliseconds,
    hertz,
    plain, // the guide Q: two decimals, no label
    onOff,
    shapeName
};

struct ParameterRange
{
    float start, end, interval, skew;

    // Limits as the framework's jlimit does (a NaN passes through).
    constexpr float clamp(float value) const { return value < start ? start : (end < value ? end : value); }
};

enum class GuideField : int
{
    active,
    shape,
    freq,
    gain,
    q
};
constexpr int numGuideFields = 5;

// Host index of each parameter. Guide band b (0-based) holds its fields from
// firstGuide + numGuideFields * b on, in GuideField order.
enum class ParameterIndex : int
{
    depth,
    sensitivity,
    sharpness,
    isolation,
    maxCut,
    attack,
    release,
    mix,
    output,
    sidechainHpf,
    sidechainLpf,
    sidechainAmount,
    firstGuide,
    bypass = firstGuide + numGuideFields * numGuideBands,
    delta,
    sidechain,
    liveMode,
    sidechainMonitor,
    count
};
static_assert(static_cast<int>(ParameterIndex::count) == numParameters);

constexpr ParameterIndex guideParameterIndex(int bandIndex, GuideField field)
{
    return static_cast<ParameterIndex>(static_cast<int>(ParameterIndex::firstGuide) + numGuideFields * bandIndex +
                                       static_cast<int>(field));
}

struct ParameterRow
{
    ParameterIndex index;
    const char* id;
    const char* name;
    ParameterKind kind;
    ParameterUnit unit;
    ParameterRange range;
    float defaultValue;
};

struct GuideBandDefaults
{
    float frequencyHz;
    float q;
};

inline constexpr std::array<GuideBandDefaults, numGuideBands> guideDefaultsTable{{
    {120.0f, 0.8f},
    {320.0f, 0.9f},
    {850.0f, 1.0f},
    {2200.0f, 1.1f},
    {5600.0f, 1.25f},
    {12000.0f, 1.1f},
}};

namespace parameter_table_detail
{
using I = ParameterIndex;
constexpr auto floating = ParameterKind::floating;
constexpr auto toggle = ParameterKind::toggle;
constexpr auto choice = ParameterKind::choice;
constexpr auto percent = ParameterUnit::percent;
constexpr auto decibels = ParameterUnit::decibels;
constexpr auto milliseconds = ParameterUnit::milliseconds;
constexpr auto hertz = ParameterUnit::hertz;
constexpr auto plain = ParameterUnit::plain;
constexpr auto onOff = ParameterUnit::onOff;
constexpr auto shapeName = ParameterUnit::shapeName;

constexpr ParameterRange percentRange{0.0f, 100.0f, 0.1f, 1.0f};
constexpr ParameterRange gainRange{-24.0f, 24.0f, 0.1f, 1.0f};
constexpr ParameterRange frequencyRange{20.0f, 20000.0f, 0.1f, 0.28f};
constexpr ParameterRange switchRange{0.0f, 1.0f, 1.0f, 1.0f};
constexpr ParameterRange shapeRange{0.0f, 7.0f, 1.0f, 1.0f}; // the eight guide shapes

// clang-format off
constexpr std::array<ParameterRow, 12> leadingRows {{
    { I::depth,           "depth",            "Depth",            floating, percent,      percentRange,                   35.0f },
    { I::sensitivity,     "sensitivity",      "Sensitivity",      floating, percent,      percentRange,                   55.0f },
    { I::sharpness,       "sharpness",        "Sharpness",        floating, percent,      percentRange,                   55.0f },
    { I::isolation,       "isolation",        "Isolation",        floating, percent,      percentRange,                   58.0f },
    { I::maxCut,          "max_cut",          "Max Cut",          floating, decibels,     { 1.0f, 48.0f, 0.1f, 0.58f },   14.0f },
    { I::attack,          "attack",           "Attack",           floating, milliseconds, { 0.01f, 80.0f, 0.01f, 0.34f }, 8.0f },
    { I::release,         "release",          "Release",          floating, milliseconds, { 1.0f, 700.0f, 0.01f, 0.4f },  160.0f },
    { I::mix,             "mix",              "Mix",              floating, percent,      percentRange,                   100.0f },
    { I::output,          "output",           "Output",           floating, decibels,     gainRange,                      0.0f },
    { I::sidechainHpf,    "sidechain_hpf",    "Sidechain HPF",    floating, hertz,        frequencyRange,                 80.0f },
    { I::sidechainLpf,    "sidechain_lpf",    "Sidechain LPF",    floating, hertz,        frequencyRange,                 20000.0f },
    { I::sidechainAmount, "sidechain_amount", "Sidechain Amount", floating, percent,      percentRange,                   100.0f },
}};

// One row per guide field; the band number goes into the identifier and the name. A field whose
// default differs from band to band reads it from guideDefaultsTable.
struct GuideFieldRow
{
    GuideField field;
    const char* idField;   // guide_N_<idField>
    const char* nameField; // "Guide N <nameField>"
    ParameterKind kind;
    ParameterUnit unit;
    ParameterRange range;
    float defaultValue;
    float GuideBandDefaults::*bandDefault;
};

constexpr std::array<GuideFieldRow, numGuideFields> guideFieldRows {{
    { GuideField::active, "active", "Active", toggle,   onOff,     switchRange,                   1.0f, nullptr },
    { GuideField::shape,  "shape",  "Shape",  choice,   shapeName, shapeRange,                    0.0f, nullptr },
    { GuideField::freq,   "freq",   "Freq",   floating, hertz,     frequencyRange,                0.0f, &GuideBandDefaults::frequencyHz },
    { GuideField::gain,   "gain",   "Depth",  floating, decibels,  gainRange,                     0.0f, nullptr },
    { GuideField::q,      "q",      "Q",      floating, plain,     { 0.25f, 8.0f, 0.01f, 0.45f }, 0.0f, &GuideBandDefaults::q },
}};

constexpr std::array<ParameterRow, 5> trailingRows {{
    { I::bypass,           "bypass",            "Bypass",            toggle, onOff, switchRange, 0.0f },
    { I::delta,            "delta",             "Delta",             toggle, onOff, switchRange, 0.0f },
    { I::sidechain,        "sidechain",         "Sidechain",         toggle, onOff, switchRange, 0.0f },
    { I::liveMode,         "live_mode",         "Live",              toggle, onOff, switchRange, 0.0f },
    { I::sidechainMonitor, "sidechain_monitor", "Sidechain Monitor", toggle, onOff, switchRange, 0.0f },
}};
// clang-format on

// A short text made at compile time, so that guide identifiers are constant strings like the rest.
struct FixedText
{
    char chars[24]{};
};

constexpr FixedText joined(const char* head, int number, const char* separator, const char* tail)
{
    FixedText text;
    std::size_t n = 0;
    for (const char* c = head; *c != 0; ++c)
        text.chars[n++] = *c;
    text.chars[n++] = static_cast<char>('0' + number);
    for (const char* c = separator; *c != 0; ++c)
        text.chars[n++] = *c;
    for (const char* c = tail; *c != 0; ++c)
        text.chars[n++] = *c;
    return text;
}

struct GuideTexts
{
    FixedText id, name;
};

constexpr std::size_t numGuideParameters =
    static_cast<std::size_t>(numGuideBands) * static_cast<std::size_t>(numGuideFields);

constexpr std::array<GuideTexts, numGuideParameters> makeGuideTexts()
{
    std::array<GuideTexts, numGuideParameters> texts{};
    for (std::size_t k = 0; k < numGuideParameters; ++k)
    {
        const int band = static_cast<int>(k) / numGuideFields + 1;
        const auto& row = guideFieldRows[k % numGuideFields];
        texts[k] = {joined("guide_", band, "_", row.idField), joined("Guide ", band, " ", row.nameField)};
    }
    return texts;
}

inline constexpr auto guideTexts = makeGuideTexts();

constexpr std::array<ParameterRow, numParameters> makeParameterTable()
{
    std::array<ParameterRow, numParameters> rows{};
    std::size_t index = 0;
    for (const auto& row : leadingRows)
        rows[index++] = row;
    for (std::size_t k = 0; k < numGuideParameters; ++k)
    {
        const int band = static_cast<int>(k) / numGuideFields;
        const auto& row = guideFieldRows[k % numGuideFields];
        const float defaultValue = row.bandDefault != nullptr
                                       ? guideDefaultsTable[static_cast<std::size_t>(band)].*row.bandDefault
                                       : row.defaultValue;
        rows[index++] = {guideParameterIndex(band, row.field),
                         guideTexts[k].id.chars,
                         guideTexts[k].name.chars,
                         row.kind,
                         row.unit,
                         row.range,
                         defaultValue};
    }
    for (const auto& row : trailingRows)
        rows[index++] = row;
    return rows;
}

// Each row sits at the index it names, so the enumeration and the table cannot drift apart.
constexpr bool rowsSitAtTheirIndices(const std::array<ParameterRow, numParameters>& rows)
{
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (static_cast<std::size_t>(rows[k].index) != k)
            return false;
    for (std::size_t k = 0; k < guideFieldRows.size(); ++k)
        if (static_cast<std::size_t>(guideFieldRows[k].field) != k)
            return false;
    return true;
}
} // namespace parameter_table_detail

inline constexpr std::array<ParameterRow, numParameters> parameterTable = parameter_table_detail::makeParameterTable();
static_assert(parameter_table_detail::rowsSitAtTheirIndices(parameterTable));

constexpr const ParameterRow& parameterRow(ParameterIndex index)
{
    return parameterTable[static_cast<std::size_t>(index)];
}

constexpr const char* parameterId(ParameterIndex index)
{
    return parameterRow(index).id;
}

// Switches that change what is heard while auditioning a setting (bypass, the delta signal, the
// key), not the setting itself: they neither mark a preset as changed nor travel with an A/B slot.
constexpr bool isMonitoringSwitch(int hostIndex)
{
    return hostIndex == static_cast<int>(ParameterIndex::bypass) ||
           hostIndex == static_cast<int>(ParameterIndex::delta) ||
           hostIndex == static_cast<int>(ParameterIndex::sidechainMonitor);
}
} // namespace orvane
