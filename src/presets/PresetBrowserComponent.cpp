// The preset browser: categories on the left, the presets of the shown category on the right, a
// context menu on user rows, and a round close button; all in one 995 x 838 design space.

#include "editor/EditorLayout.h"
#include "presets/PresetPanelFrame.h"
#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"

using Browser = OrvaneAudioProcessorEditor::PresetBrowserComponent;

namespace
{
constexpr float designWidth = 995.0f;
constexpr float designHeight = 838.0f;

// Rows, in design units: the first row's top, the step between rows and the row's own box.
constexpr float firstRowY = 112.0f;
// Each step is larger than its row box, which leaves gaps of 10 units between categories (52 - 42)
// and 8 between presets (48 - 40); a click in a gap hits no row.
constexpr float categoryRowStep = 52.0f;
constexpr float presetRowStep = 48.0f;
const juce::Rectangle<float> categoryRowBox{34.0f, 0.0f, 262.0f, 42.0f};
const juce::Rectangle<float> presetRowBox{346.0f, 0.0f, 609.0f, 40.0f};
const juce::Rectangle<float> closeButtonBox{937.0f, 26.0f, 34.0f, 34.0f};
// A long name is squeezed to no less than 82 % of its normal width before it is cut short.
constexpr float minimumTextScale = 0.82f;

float categoryRowY(int row)
{
    return firstRowY + categoryRowStep * (float) row;
}

float presetRowY(int row)
{
    return firstRowY + presetRowStep * (float) row;
}
} // namespace

// Replaces the whole list and rebuilds the categories from it. The requested category may no
// longer exist, for example after its last preset was deleted, so the first category is shown in
// that case.
void Browser::setEntries(std::vector<PresetEntry> list, juce::String currentCategory, juce::String current)
{
    entries = std::move(list);
    shownCategory = std::move(currentCategory);
    currentName = std::move(current);

    const auto has = [this](const juce::String& category)
    { return std::find(categories.begin(), categories.end(), category) != categories.end(); };

    // The has lambda reads the list as it grows, so the second loop adds each user category once
    // and skips factory names already added by the first. The first loop doesn't ask who owns an
    // entry: a lone user preset filed under "Bass" is enough to show that category, in its factory
    // position.
    categories.clear();
    for (const auto& factoryCategory : orvane::factoryCategoryOrder())
        if (std::any_of(entries.begin(), entries.end(),
                        [&factoryCategory](const PresetEntry& entry) { return entry.category == factoryCategory; }))
            categories.push_back(factoryCategory);
    // User files come sorted by file name, so user categories appear in the order of their first file.
    for (const auto& entry : entries)
        if (!entry.isFactory && !has(entry.category))
            categories.push_back(entry.category);

    // Keeps one category even for an empty list, so that front() below is valid.
    if (categories.empty())
        categories.push_back("Utility");
    if (!has(shownCategory))
        shownCategory = categories.front();
    repaint();
}

// An unknown category leaves the view unchanged, whereas setEntries falls back to the first one.
void Browser::showCategory(const juce::String& category)
{
    if (std::find(categories.begin(), categories.end(), category) == categories.end())
        return;
    shownCategory = category;
    repaint();
}

juce::PopupMenu Browser::categoryMenu()
{
    juce::PopupMenu menu;
    // The ids 1 and 2 are what the callbacks in mouseDown compare against. A menu dismissed
    // without a choice answers 0, which matches neither.
    menu.addItem(1, "Rename Category");
    menu.addItem(2, "Delete Category");
    return menu;
}

juce::PopupMenu Browser::presetMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Rename Preset");
    menu.addItem(2, "Delete Preset");
    return menu;
}

juce::Rectangle<int> Browser::hitArea(float x, float y, float w, float h) const
{
    // Each axis has its own scale: in a component 1990 wide and 838 high, x and width double while
    // y and height stay as they are.
    const float sx = (float) getWidth() / designWidth;
    const float sy = (float) getHeight() / designHeight;
    using orvane::layout::roundHalfEven;
    return {roundHalfEven(x * sx), roundHalfEven(y * sy), roundHalfEven(w * sx), roundHalfEven(h * sy)};
}

juce::Rectangle<int> Browser::closeButtonArea() const
{
    const auto& box = closeButtonBox;
    return hitArea(box.getX(), box.getY(), box.getWidth(), box.getHeight());
}

juce::Rectangle<int> Browser::categoryRowArea(int row) const
{
    const auto& box = categoryRowBox;
    return hitArea(box.getX(), categoryRowY(row), box.getWidth(), box.getHeight());
}

// The row counts only presets of the shown category, from 0 at the top; it is not an index into
// entries.
juce::Rectangle<int> Browser::presetRowArea(int row) const
{
    const auto& box = presetRowBox;
    return hitArea(box.getX(), presetRowY(row), box.getWidth(), box.getHeight());
}

void Browser::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState savedState(g);
    const float s = orvane::beginPresetPanel(g, *this, designWidth, designHeight);
    // Sizes in design units that never drop below a pixels on screen.
    const auto font = [s](float a, float b) { return orvane::interRegularFont(juce::jmax(a / s, b)); };

    g.setColour(juce::Colour(0xFF2F2F30));
    // With s at 0.5 the size is 17.5 / 0.5 = 35 units, which still shows as 17.5 pixels; with s at
    // 1 the 22 units win.
    g.setFont(font(17.5f, 22.0f));
    g.drawText("PRESETS", juce::Rectangle<float>(38.0f, 30.0f, 220.0f, 34.0f), juce::Justification::centredLeft, true);

    g.setColour(juce::Colour(0x852F2F30));
    g.setFont(font(11.0f, 13.0f));
    g.drawText("CATEGORY", juce::Rectangle<float>(38.0f, 78.0f, 220.0f, 24.0f), juce::Justification::centredLeft,
               false);
    g.drawText("PRESET", juce::Rectangle<float>(350.0f, 78.0f, 220.0f, 24.0f), juce::Justification::centredLeft, false);

    g.setColour(juce::Colour(0x1F2F2F30));
    g.fillRect(318.0f, 96.0f, 1.0f, 708.0f);

    g.setColour(juce::Colour(0x122F2F30));
    g.fillEllipse(closeButtonBox);
    g.setColour(juce::Colour(0xDB2F2F30));
    g.setFont(font(13.0f, 17.0f));
    g.drawText("x", closeButtonBox, juce::Justification::centred, false);

    g.setFont(font(13.5f, 16.0f));
    for (size_t i = 0; i < categories.size(); ++i)
    {
        const float y = categoryRowY((int) i);
        if (categories[i] == shownCategory)
        {
            g.setColour(juce::Colour(0x2EF6B915));
            g.fillRoundedRectangle(categoryRowBox.withY(y), 8.0f);
            g.setColour(juce::Colour(0xFFC69510));
        }
        else
        {
            g.setColour(juce::Colour(0xD12F2F30));
        }
        // The text box repeats the row box by hand, inset by 12 units on both sides (34 + 12 = 46,
        // 262 - 24 = 238). Moving categoryRowBox sideways means changing these numbers too; the
        // preset text below follows the same pattern.
        g.drawFittedText(categories[i], {46, juce::roundToInt(y), 238, 42}, juce::Justification::centredLeft, 1,
                         minimumTextScale);
    }

    int row = 0;
    for (const auto& entry : entries)
    {
        if (entry.category != shownCategory)
            continue;
        // The row advances only for entries that are drawn, which closes the gaps left by other
        // categories. mouseDown has to count the same way, or clicks would land on the wrong
        // preset.
        const float y = presetRowY(row++);
        if (entry.name == currentName)
        {
            g.setColour(juce::Colour(0x122F2F30));
            g.fillRoundedRectangle(presetRowBox.withY(y), 8.0f);
            g.setColour(juce::Colour(0xFF2F2F30));
        }
        else
        {
            g.setColour(juce::Colour(0xC72F2F30));
        }
        g.drawFittedText(entry.name, {358, juce::roundToInt(y), 585, 40}, juce::Justification::centredLeft, 1,
                         minimumTextScale);
        // The dot marks factory presets; 17 units above and below its 6 centre it in the 40-unit
        // row.
        if (entry.isFactory)
        {
            g.setColour(juce::Colour(0xD9F6B915));
            g.fillEllipse(931.0f, y + 17.0f, 6.0f, 6.0f);
        }
    }
}

void Browser::mouseDown(const juce::MouseEvent& e)
{
    // Takes the areas from the same helpers that scale the design boxes, and compares them with
    // the pointer's unrounded position.
    const auto hits = [&e](juce::Rectangle<int> area) { return area.toFloat().contains(e.position); };

    if (hits(closeButtonArea()))
    {
        if (onClose)
            onClose();
        // Returns at once, so nothing of the browser is touched after the close callback.
        return;
    }

    for (size_t i = 0; i < categories.size(); ++i)
    {
        if (!hits(categoryRowArea((int) i)))
            continue;
        // A click with the menu button selects the category as well, so the list beside the open
        // menu shows what a rename or delete would affect. The callback holds its own copy of the
        // name, because shownCategory can change before the answer arrives.
        shownCategory = categories[i];
        if (e.mods.isPopupMenu() && !orvane::isFactoryCategoryName(shownCategory))
            openMenu(categoryMenu(), e.getScreenPosition(),
                     [category = shownCategory](Browser& browser, int result)
                     {
                         if (result == 1 && browser.onRenameCategory)
                             browser.onRenameCategory(category);
                         else if (result == 2 && browser.onDeleteCategory)
                             browser.onDeleteCategory(category);
                     });
        repaint();
        return;
    }

    int row = 0;
    for (size_t j = 0; j < entries.size(); ++j)
    {
        if (entries[j].category != shownCategory)
            continue;
        // The counter moves on for a missed row too, as it stands for the row's place on screen.
        if (!hits(presetRowArea(row++)))
            continue;
        // Callbacks get the position in the full list, not the row. If five entries of other
        // categories come first, the top row reports index 5.
        const int index = (int) j;
        // Factory presets have no menu, so a menu click on one falls through to the else branch
        // and chooses it like a plain click.
        if (e.mods.isPopupMenu() && !entries[j].isFactory)
            openMenu(presetMenu(), e.getScreenPosition(),
                     [index](Browser& browser, int result)
                     {
                         if (result == 1 && browser.onRenamePreset)
                             browser.onRenamePreset(index);
                         else if (result == 2 && browser.onDeletePreset)
                             browser.onDeletePreset(index);
                     });
        else if (onPresetChosen)
            onPresetChosen(index); // may replace the entries: nothing of them is used after this
        return;
    }
}

// Shows a menu and passes its result on later. The browser is handed to onResult as a reference
// once it is known to exist, so callbacks should use that argument and not capture this.
void Browser::openMenu(const juce::PopupMenu& menu, juce::Point<int> screenPosition,
                       std::function<void(Browser&, int)> onResult)
{
    // The answer comes after the menu closes, when the browser may be gone.
    auto answer =
        [safeBrowser = juce::Component::SafePointer<Browser>(this), onResult = std::move(onResult)](int result)
    {
        if (safeBrowser != nullptr)
            onResult(*safeBrowser, result);
    };
    // Opened at the pointer, as the framework's own pointer placement does (an empty area there);
    // the browser stays the menu's target component.
    const auto options = juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
        juce::Rectangle<int>().withPosition(screenPosition));
    // When showMenu is set it takes over the display completely and receives the same guarded
    // answer, so either way the result follows one path.
    if (showMenu)
    {
        showMenu(menu, options, std::move(answer));
        return;
    }
    // The parameter is const and setting a look and feel changes the menu, so a copy is styled and
    // shown.
    auto shown = menu;
    shown.setLookAndFeel(&getLookAndFeel());
    shown.showMenuAsync(options, std::move(answer));
}
