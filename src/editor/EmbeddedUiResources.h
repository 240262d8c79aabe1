#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane
{
// The UI artwork compiled into the plug-in, looked up by exact file name, plus the designer's
// override: a PNG of the same name in one of a few known folders replaces the compiled-in one.
class EmbeddedUiResources
{
  public:
    // The compiled-in image called `name` (case-sensitive), or a null image.
    static juce::Image loadImage(const juce::String& name);

    // File names of every compiled-in image, in table order.
    static juce::StringArray imageNames();

    // Folders searched for a replacement, in order: the bundle's Resources folder (two ways of
    // reaching it), "Assets/UI" under the working directory, under its "Orvane" child and under its
    // parent, and the project folder in the user's Documents.
    static juce::Array<juce::File> overrideFolders();

    // The first file called `name` in `folders`, decoded; the compiled-in copy when no folder has
    // one or the file there does not decode. Only names of compiled-in images are searched for,
    // so nothing but those image files is ever read and no name can lead outside the folders.
    static juce::Image loadWithOverrides(const juce::String& name, const juce::Array<juce::File>& folders);
};
} // namespace orvane
