#pragma once

#include "engine/AnalyzerDataBridge.h"
#include "presets/EditorSettings.h"

#include <array>

namespace orvane
{
// The spectrum drawn behind the analyzer's curves, made readable on the message thread: smoothed
// across about a sixth of an octave, rising fast and falling over a few hundred milliseconds. The
// output spectrum is the input's plus the filter bank's response, evaluated from the published bands
// with the bank's own design. All state is fixed arrays; a tick allocates nothing.
class SpectrumDisplay
{
  public:
    // Level scale on the grid: the top grid line (+15 dB for the curves) reads 0 dBFS and the bottom
    // line (-15 dB) reads -90 dBFS, linear in dB between them.
    static constexpr float topLineDb = 0.0f, bottomLineDb = -90.0f;
    // Per display tick (24 a second): a rise covers most of its step at once, a fall about an eighth of
    // what is left, so a note that stops fades over about 300 ms.
    static constexpr float risingShare = 0.7f, fallingShare = 0.13f;
    // Points either side averaged (in power): 6 points is 1/12 octave, a window of 1/6 octave in all.
    static constexpr int smoothingHalfWidth = 6;
    // Closer than this to its target a shown level is the target, so that a steady spectrum stops repainting.
    static constexpr float settledDb = 0.05f;

    // One display tick: follows the source spectrum of the view (the key's for SpectrumView::key, else
    // the input's); with the output shown, also the bank's response at each new publication. A view
    // of off does nothing and forgets what was shown, so the next view starts from the present spectrum.
    void tick(const AnalyzerSnapshot& latest, bool newPublication, SpectrumView view);

    // False until the first tick with a view other than off.
    bool hasLevels() const { return primed; }
    // True when the last tick changed what is drawn.
    bool changedOnLastTick() const { return changed; }
    const DisplaySpectrum& shownLevels() const { return shown; }
    const DisplaySpectrum& shownOutputLevels() const { return output; }
    const DisplaySpectrum& bankResponse() const { return responseDb; }

    // The filter bank's magnitude response in dB at each display point, from the published bands: the
    // sum of each band's peaking response as the bank designs it at the published sample rate; 0 dB
    // everywhere with no band or no sample rate, and at points at or above half the sample rate.
    static void bankResponseDb(const SpectraAndBands& published, DisplaySpectrum& responseDb);
    // Power average over each point's window (shrunk at the ends); the floor stays the floor.
    static void smoothAcrossFrequency(const DisplaySpectrum& levels, DisplaySpectrum& smoothed);
    // Grid y (in the grid artwork's pixels) of a spectrum level, held between the top and bottom lines.
    static float gridYForLevel(float levelDb);

  private:
    DisplaySpectrum target = silentSpectrum(), shown = silentSpectrum(), output = silentSpectrum();
    DisplaySpectrum responseDb{};
    bool primed = false, changed = false;
    SpectrumView lastView = SpectrumView::off;
};
} // namespace orvane
