/*
 * Supplies the command-line help of orvane-render as one fixed text, from the usage forms through
 * the options to the exit statuses. Nothing in it is computed, so every default, limit and name is
 * typed by hand and goes stale when the code it describes changes. The demo's three file names,
 * for example, are also constants in the single-file render, and the trace columns described here
 * are laid out by TraceWriter. Changing an option therefore means changing both its behaviour and
 * its entry here.
 */
#include "RenderOptions.h"

namespace orvane::render
{
// Takes no arguments and keeps no state: each call builds a new juce::String from the literal. The
// conversion uses the constructor for a plain char pointer, which expects ASCII and asserts on
// anything else in debug builds. Keep typographic dashes, curly quotes and accented letters out of
// the text, or build the string with juce::String::fromUTF8 instead. Nothing is printed here and
// the program is not ended; both are left to the caller.
juce::String usageText()
{
    // In a raw literal quotes need no escaping, but the first closing parenthesis directly
    // followed by a double quote ends it, so a quoted phrase must not end in a parenthesis. Spaces
    // and line breaks are printed as typed, which is why the text ignores the code's indentation.
    // Descriptions start after 28 characters: --set ID=VALUE takes 2 + 14 and is padded with 12
    // spaces, while --no-latency-compensation takes 2 + 25 and leaves just one. A longer entry,
    // such as --resonances, puts its description on the next line.
    return R"(Usage: orvane-render IN -o OUT [options]
       orvane-render IN... -o OUT_DIR [batch options] [options]
       orvane-render IN_DIR -o OUT_DIR [--recursive] [batch options] [options]
       orvane-render [--out-dir DIR] [options]

Renders an audio file through Orvane offline, the way a host bounces a track: the
whole file in blocks, with the analysis running in step with the audio so that two
renders of the same file are identical. IN is a WAV, AIFF or FLAC file, mono or
stereo, at any sample rate. OUT gets the input's channel count, sample rate and bit
depth; its format follows its extension (.wav, .aif/.aiff, .flac), or is the input's
for any other name.

Several inputs, a folder, or -o naming a folder (one that exists, or written with a
trailing /) make a batch: every file is rendered with the same options into OUT_DIR
(created if missing) under its own name, in parallel. A folder contributes its WAV,
AIFF and FLAC files; with --recursive those of its subfolders too, mirrored in OUT_DIR.

With no input file, a 10 s stereo demo (pink noise with three ringing resonances
under a soft harmonic tone) is synthesised and written with its rendered version as
orvane-demo-in.wav and orvane-demo-out.wav, and its report as orvane-demo-report.png
(or where --report says).

Options:
  -o, --output OUT          where to write the rendered file (required with IN), or
                            the output folder of a batch
  --set ID=VALUE            set a parameter in its own units; repeatable, e.g.
                              --set depth=60 --set live_mode=1 --set guide_2_shape="Low Cut"
                            switches take 0/1, on/off or true/false; choices take a
                            name (any case) or an index. An unknown ID lists them all.
  --sidechain KEY           feed KEY (mono or stereo, IN's sample rate) to the sidechain
                            and switch 'sidechain' on, unless --set sidechain=0 is given;
                            a shorter key is padded with silence
  --trace FILE.csv          write one row per analysis frame: frame, sample, then the
                            frequency, Q and gain targets of the 48 bands
  --report FILE.png         draw a 1280 x 1000 PNG: a time-frequency map of the cut over
                            the whole render (the analyzer's reduction map, 20 Hz to
                            20 kHz, 0 to 18 dB) and the long-term input and output spectra
  --resonances FILE.csv|FILE.json
                            write the resonances that were cut as a static EQ table, one
                            row each, the most cut first: frequency (Hz), Q, average and
                            deepest cut (dB), share of the time cut (%)
  --preset NAME             start from a preset exactly as the editor loads it, then
                            apply the --set values: "Category/Name" (e.g.
                            --preset "Vocals/Nasal Control") or a name found only once;
                            factory and user presets alike
  --preset-file FILE        start from a preset file (.orvanepreset) instead
  --list-presets            print every preset as Category/Name and exit: the factory
                            presets in table order, then the user presets
  --user-presets DIR        folder of user presets for --preset and --list-presets
                            (default: the editor's, Orvane/Presets/User in the user's
                            application-data folder)
  --block N                 processing block size in samples, 1 to 65536 (default 512)
  --bits 16|24|32f          output sample format (32f: 32-bit float, WAV only); default
                            the input's depth, or the nearest finer one the output
                            format holds (AIFF and FLAC hold 16 or 24 bits)
  --pre-roll SECONDS        process this much silence (0 to 60 s) before the file and
                            discard it, as a host does before an export, so that the
                            analysis grid falls where the host's did
  --no-latency-compensation write what a host receives: same length, delayed by the
                            plug-in's latency (2048 samples, 0 with live_mode on). By
                            default the output is aligned with the input.
  --out-dir DIR             folder for the demo's files (default: the current folder)
  --progress                show the progress bar even when stderr is not a terminal
  -q, --quiet               print nothing but errors
  -h, --help                print this help and exit

Batch options:
  --recursive               take the files of an input folder's subfolders too
  --format wav|aiff|flac    write every output in this format (default: each input's)
  -j, --jobs N              files rendered at once, 1 to 64, one processor each
                            (default: the number of processor cores); the results are
                            identical to rendering each file alone
  --overwrite               replace outputs that already exist
  --skip-existing           keep outputs that already exist and render only the others
                            (resumes an interrupted batch); without either option a
                            batch with existing outputs is refused before it starts
  --summary FILE.csv        also write the summary table as CSV

Files are written to a temporary file beside the target and renamed into place once
complete, so a failed or interrupted render never leaves a partial file. A batch goes
on when a file fails: the file is named with the reason, and the summary table at the
end (file, duration, peaks in and out, the resonance cut most, status) says which.

Exit status: 0 on success, 1 when a file cannot be read, processed or written (in a
batch: when any file failed), 2 when the command line is wrong (unknown option or
parameter, value out of range, missing -o, OUT naming the input file, an unknown or
ambiguous preset name, a --resonances name not ending in .csv or .json, batch
outputs that exist or collide).
)";
}
} // namespace orvane::render
