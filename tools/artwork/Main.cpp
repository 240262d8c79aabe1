// orvane-artwork: draws every UI image of the editor and writes them as PNG files.
//
//   orvane-artwork [--out FOLDER]     (default: Assets/UI under the working directory)
//
// The images are compiled into the plug-in from Assets/UI, so run this from the source root and
// rebuild after changing the artwork.

#include "ArtworkStyle.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <functional>

namespace orvane::artwork
{
namespace
{
// Pairs a file name with the function that paints it. The picture is made when paint is called, so
// the list itself holds no images.
struct ArtworkFile
{
    const char* name;
    std::function<juce::Image()> paint;
};

// Lists the output files in the order they are written. Painters that need arguments are wrapped
// in lambdas, which need no capture because the layout entries are not local variables. The sizes
// in some file names are plain text: the background's real size comes from the layout, so a change
// there means changing the name by hand.
std::vector<ArtworkFile> artworkFiles()
{
    using layout::bypassButton, layout::deltaButton, layout::sidechainButton;
    return {
        {"background_1739x1379.png", paintBackground},
        {"Orvane_Analyzer_GraphGrid_1411x759.png", paintAnalyzerGrid},
        {"bypass_message.png", paintBypassMessage},
        {"Reduction_Meter_filmstrip_26frame.png", paintReductionFilmstrip},
        {"delta_off.png", [] { return paintSwitchFace("Delta", deltaButton.w, deltaButton.h, false); }},
        {"delta_on.png", [] { return paintSwitchFace("Delta", deltaButton.w, deltaButton.h, true); }},
        {"sidechain_off.png", [] { return paintSwitchFace("Sidechain", sidechainButton.w, sidechainButton.h, false); }},
        {"sidechain_on.png", [] { return paintSwitchFace("Sidechain", sidechainButton.w, sidechainButton.h, true); }},
        {"Bypass_off.png", [] { return paintSwitchFace("Bypass", bypassButton.w, bypassButton.h, false); }},
        {"Bypass_on.png", [] { return paintSwitchFace("Bypass", bypassButton.w, bypassButton.h, true); }},
        {"preset_prev_idle.png", [] { return paintPresetArrow(true, ButtonState::idle); }},
        {"preset_prev_hover.png", [] { return paintPresetArrow(true, ButtonState::hover); }},
        {"preset_prev_down.png", [] { return paintPresetArrow(true, ButtonState::down); }},
        {"preset_next_idle.png", [] { return paintPresetArrow(false, ButtonState::idle); }},
        {"preset_next_hover.png", [] { return paintPresetArrow(false, ButtonState::hover); }},
        {"preset_next_down.png", [] { return paintPresetArrow(false, ButtonState::down); }},
        {"preset_save_idle.png", [] { return paintPresetSave(ButtonState::idle); }},
        {"preset_save_hover.png", [] { return paintPresetSave(ButtonState::hover); }},
        {"preset_save_down.png", [] { return paintPresetSave(ButtonState::down); }},
        {"Precision_Mode.png", [] { return paintModeFace(false); }},
        {"Live_Mode.png", [] { return paintModeFace(true); }},
    };
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream opens an existing file at its end, so without the deletion the new PNG
    // would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// Checks the arguments, the typeface and the folder before painting anything, so a bad setup
// leaves the existing images alone. Returns 2 for wrong arguments, 1 for a missing typeface or
// folder or a failed write, and 0 once all files are written.
int run(const juce::StringArray& args)
{
    auto folder = juce::File::getCurrentWorkingDirectory().getChildFile("Assets/UI");
    for (int i = 0; i < args.size(); ++i)
    {
        // A trailing --out without a folder fails this test and ends in the usage message. The
        // folder is resolved against the working directory, while an absolute path is taken as it
        // is; if the option is repeated, the last one counts.
        if (args[i] == "--out" && i + 1 < args.size())
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
        else
        {
            std::fprintf(stderr, "usage: orvane-artwork [--out FOLDER]\n");
            return 2;
        }
    }

    juce::String missing;
    if (!interIsAvailable(missing))
    {
        std::fprintf(stderr, "orvane-artwork: the Inter typeface is missing (%s); install fonts-inter\n",
                     missing.toRawUTF8());
        return 1;
    }
    // The folder is not created here, so a run from the wrong place stops instead of leaving a
    // stray folder behind.
    if (!folder.isDirectory())
    {
        std::fprintf(stderr, "orvane-artwork: no folder %s (run from the source root or pass --out)\n",
                     folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Stops at the first file that cannot be written; those written before it stay.
    for (const auto& artwork : artworkFiles())
    {
        const auto image = artwork.paint();
        const auto file = folder.getChildFile(artwork.name);
        if (!writePng(image, file))
        {
            std::fprintf(stderr, "orvane-artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        // The stream was closed when writePng returned, so the size read here is that of the
        // complete file.
        std::printf("%s  %d x %d  %lld bytes\n", artwork.name, image.getWidth(), image.getHeight(),
                    (long long) file.getSize());
    }
    return 0;
}
} // namespace
} // namespace orvane::artwork

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: JUCE stays set up while the arguments, fonts
    // and images are in use.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return orvane::artwork::run(args);
}
