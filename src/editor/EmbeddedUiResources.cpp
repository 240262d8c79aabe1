/*
 * Finds images compiled into the binary by their original file name and lets a PNG of that name on
 * disk take their place. loadWithOverrides() checks the name against the generated table before
 * touching any folder, and a path that yields no decoded override ends in loadImage(). Bytes from
 * disk go through decodeUntrustedPng(), compiled-in bytes through the framework's loader. Nothing
 * is cached here: a call scans the table and decodes again.
 */
#include "editor/EmbeddedUiResources.h"

#include <OrvaneUiData.h>
#include <png.h>

namespace orvane
{
namespace
{
struct EmbeddedImage
{
    const char* fileName;
    const char* data;
    int size;
};

// Entry `index` of the generated resource table.
EmbeddedImage tableEntry(int index)
{
    int size = 0;
    const char* data = OrvaneUiData::getNamedResource(OrvaneUiData::namedResourceList[index], size);
    return {OrvaneUiData::originalFilenames[index], data, size};
}

// A linear scan: of two equal names the first wins, and -1 means the name is not in the table.
int tableIndexOf(const juce::String& name)
{
    for (int i = 0; i < OrvaneUiData::namedResourceListSize; ++i)
        if (name == juce::String::fromUTF8(tableEntry(i).fileName))
            return i;
    return -1;
}

// Override files come from outside the plug-in, so they are decoded with libpng's own guarded
// reader: the framework's loaders, built against the system's libpng and libjpeg, do not survive
// a corrupt file. Only PNG is accepted there, and only of a sensible size.
juce::Image decodeUntrustedPng(const juce::MemoryBlock& bytes)
{
    constexpr png_uint_32 maximumSide = 32768;
    // 16,777,216 pixels: 4096 x 4096 just passes, and an image 32768 wide may be at most 512 high.
    constexpr juce::uint64 maximumPixels = 16u << 20;

    // The size test comes first, so the signature check never reads past a block shorter than 8
    // bytes.
    if (bytes.getSize() < 8 || png_sig_cmp(static_cast<png_const_bytep>(bytes.getData()), 0, 8) != 0)
        return {};

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.getData(), bytes.getSize()) == 0)
        return {};
    // Just the header has been read here, so an oversized picture is refused before its pixels are
    // allocated; the cast keeps the product in 64 bits.
    if (png.width == 0 || png.height == 0 || png.width > maximumSide || png.height > maximumSide ||
        (juce::uint64) png.width * png.height > maximumPixels)
    {
        png_image_free(&png);
        return {};
    }

    // Set before PNG_IMAGE_SIZE, which derives the buffer size from it: 4 bytes a pixel, the step
    // the copy loop uses.
    png.format = PNG_FORMAT_RGBA;
    const auto width = (int) png.width, height = (int) png.height;
    juce::HeapBlock<png_byte> rgba((size_t) PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgba.get(), 0, nullptr) == 0) // frees `png` either way
        return {};

    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const png_byte* source = rgba.get() + (size_t) y * (size_t) width * 4;
        for (int x = 0; x < width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
            // libpng delivers straight alpha last, while JUCE's ARGB pixels hold colour multiplied
            // by alpha: red 255 at alpha 128 is stored as about half.
            pixel->setARGB(source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }
    return image;
}

bool isPlainFileName(const juce::String& name)
{
    // Separators, a colon and the dot names could make getChildFile() leave the folder.
    return name.isNotEmpty() && !name.containsAnyOf("/\\:") && name != "." && name != "..";
}
} // namespace

juce::Image EmbeddedUiResources::loadImage(const juce::String& name)
{
    const int index = tableIndexOf(name);
    if (index < 0)
        return {};

    const auto entry = tableEntry(index);
    if (entry.data == nullptr || entry.size <= 4)
        return {};

    juce::MemoryInputStream stream(entry.data, (size_t) entry.size, false);
    return juce::ImageFileFormat::loadFrom(stream);
}

juce::StringArray EmbeddedUiResources::imageNames()
{
    juce::StringArray names;
    for (int i = 0; i < OrvaneUiData::namedResourceListSize; ++i)
        names.add(juce::String::fromUTF8(tableEntry(i).fileName));
    return names;
}

juce::Array<juce::File> EmbeddedUiResources::overrideFolders()
{
    const auto executableFolder =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    return {executableFolder.getSiblingFile("Resources"),
            executableFolder.getChildFile("Resources"),
            workingFolder.getChildFile("Assets/UI"),
            workingFolder.getChildFile("Orvane/Assets/UI"),
            workingFolder.getParentDirectory().getChildFile("Assets/UI"),
            home.getChildFile("Documents/New project/Orvane/Assets/UI")};
}

juce::Image EmbeddedUiResources::loadWithOverrides(const juce::String& name, const juce::Array<juce::File>& folders)
{
    if (!isPlainFileName(name) || tableIndexOf(name) < 0)
        return loadImage(name);

    for (const auto& folder : folders)
    {
        const auto candidate = folder.getChildFile(name);
        // A folder of that name, or a link that could point anywhere, is passed over.
        if (!candidate.existsAsFile() || candidate.isSymbolicLink())
            continue;

        constexpr juce::int64 largestAcceptedFile = 32 << 20;
        juce::FileInputStream file(candidate);
        juce::MemoryBlock bytes;
        // The first file found settles the search: if it cannot be opened or exceeds 33,554,432
        // bytes, the compiled-in copy is used and later folders are not tried.
        if (!file.openedOk() || file.getTotalLength() > largestAcceptedFile)
            return loadImage(name);
        file.readIntoMemoryBlock(bytes);

        const auto image = decodeUntrustedPng(bytes);
        return image.isValid() ? image : loadImage(name);
    }
    return loadImage(name);
}
} // namespace orvane
