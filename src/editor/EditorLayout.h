#pragma once

#include "processor/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

// Geometry of the editor in its design space: the background artwork's 1739 x 1379 pixel grid.
// The editor scales every rectangle here to its window; the artwork generator draws its frames
// and captions from the same numbers, so the two cannot drift apart.
namespace orvane::layout
{
struct DesignRect
{
    int x, y, w, h;

    constexpr int right() const { return x + w; }
    constexpr int bottom() const { return y + h; }
    constexpr float centreX() const { return (float) x + (float) w * 0.5f; }
    constexpr float centreY() const { return (float) y + (float) h * 0.5f; }
};

constexpr int designWidth = 1739;
constexpr int designHeight = 1379;
constexpr int minimumWidth = 783;
constexpr int minimumHeight = 621;
constexpr int maximumWidth = 1739;
constexpr int maximumHeight = 1379;
constexpr int defaultWidth = 850;
constexpr double aspectRatio = 1739.0 / 1379.0;

constexpr DesignRect analyzer{124, 201, 1411, 759};
constexpr DesignRect reductionMeter{1562, 275, 46, 655};
constexpr DesignRect inputMeter{391, 1333, 429, 26};
constexpr DesignRect outputMeter{943, 1333, 429, 26};
constexpr DesignRect deltaButton{1229, 1071, 128, 94};
constexpr DesignRect sidechainButton{1229, 1165, 128, 51};
constexpr DesignRect bypassButton{1229, 1217, 128, 51};
constexpr DesignRect presetNameButton{624, 38, 434, 53};
constexpr DesignRect presetPreviousButton{589, 51, 25, 25};
constexpr DesignRect presetNextButton{1068, 51, 25, 25};
constexpr DesignRect presetSaveButton{1110, 45, 38, 38};
// A/B comparison, left of the preset bar: the two slots side by side, then the copy button.
constexpr DesignRect slotAButton{362, 45, 56, 38};
constexpr DesignRect slotBButton{418, 45, 56, 38};
constexpr DesignRect slotCopyButton{484, 45, 84, 38};
constexpr DesignRect processingModeButton{1467, 1327, 180, 40};
constexpr DesignRect presetBrowser{338, 187, 995, 838};
constexpr DesignRect presetSavePanel{345, 389, 995, 425};
constexpr DesignRect bypassOverlay{47, 129, 1646, 899};

struct KnobPlacement
{
    const char* parameterId;
    const char* caption; // printed under the knob in the background artwork
    DesignRect bounds;
};

// In the order the editor declares and shows them.
constexpr std::array<KnobPlacement, 9> knobs{{
    {parameterId(ParameterIndex::depth), "DEPTH", {78, 1115, 144, 144}},
    {parameterId(ParameterIndex::sensitivity), "SENSITIVITY", {302, 1130, 110, 110}},
    {parameterId(ParameterIndex::sharpness), "DETAIL", {451, 1130, 110, 110}},
    {parameterId(ParameterIndex::isolation), "ISOLATION", {600, 1130, 110, 110}},
    {parameterId(ParameterIndex::maxCut), "MAX CUT", {749, 1130, 110, 110}},
    {parameterId(ParameterIndex::attack), "ATTACK", {898, 1130, 110, 110}},
    {parameterId(ParameterIndex::release), "RELEASE", {1047, 1130, 110, 110}},
    {parameterId(ParameterIndex::mix), "MIX", {1394, 1130, 120, 120}},
    {parameterId(ParameterIndex::output), "OUTPUT", {1551, 1130, 120, 120}},
}};

// Nearest integer, halves to even (the rounding the whole layout uses).
inline int roundHalfEven(float value)
{
    return (int) std::nearbyint(value);
}

inline int roundHalfEven(double value)
{
    return (int) std::nearbyint(value);
}

// Each coordinate is scaled and rounded on its own, so neighbouring children may differ by a pixel
// from a scaled union; that matches how the artwork itself is stretched.
inline juce::Rectangle<int> scaled(DesignRect r, int width, int height)
{
    const float sx = (float) width / (float) designWidth;
    const float sy = (float) height / (float) designHeight;
    return {roundHalfEven((float) r.x * sx), roundHalfEven((float) r.y * sy), roundHalfEven((float) r.w * sx),
            roundHalfEven((float) r.h * sy)};
}

// The window size that a requested width gives: the height follows from the aspect ratio and the
// width is then recomputed from that height, both within the size limits.
inline juce::Point<int> editorSizeForWidth(int requestedWidth)
{
    const int width = juce::jlimit(minimumWidth, maximumWidth, requestedWidth);
    const int height = juce::jlimit(minimumHeight, maximumHeight, roundHalfEven((double) width / aspectRatio));
    return {juce::jlimit(minimumWidth, maximumWidth, roundHalfEven((double) height * aspectRatio)), height};
}
} // namespace orvane::layout
