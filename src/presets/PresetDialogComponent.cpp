// The preset library's questions (rename, delete, replace): the save panel's card, title and
// fields in the same 995 x 425 design space, with the buttons along its bottom edge.

#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "presets/PresetPanelFrame.h"

#include <utility>

using Dialog = OrvaneAudioProcessorEditor::PresetDialogComponent;

namespace
{
// All boxes below are in these design units; resized() scales them to the component's real size.
constexpr float designWidth = 995.0f;
constexpr float designHeight = 425.0f;

// Buttons sit right-aligned on the save panel's button row, wide enough for "KEEP BOTH".
constexpr float buttonRowY = 331.0f;
constexpr float buttonHeight = 42.0f;
constexpr float buttonWidth = 150.0f;
constexpr float buttonGap = 16.0f;
constexpr float buttonRowRight = 963.0f;

const juce::Rectangle<float> titleBox{42.0f, 42.0f, 911.0f, 34.0f};
// With a field the message must end at 144, just above the label at 152; alone it may run down to
// 292, still clear of the buttons at 331.
const juce::Rectangle<float> messageBoxWithField{44.0f, 92.0f, 907.0f, 52.0f};
const juce::Rectangle<float> messageBoxAlone{44.0f, 92.0f, 907.0f, 200.0f};
const juce::Rectangle<float> fieldLabelBox{44.0f, 152.0f, 560.0f, 22.0f};
const juce::Rectangle<float> fieldBox{44.0f, 180.0f, 560.0f, 54.0f};
} // namespace

Dialog::PresetDialogComponent()
{
    // A question without a field gives the dialog itself the focus, so that keyPressed() receives
    // Escape and Return.
    setWantsKeyboardFocus(true);
    orvane::stylePresetPanelField(field, {}, 0);
    field.setComponentID("dialogField");
    // Return picks the last choice, which resized() places rightmost; with no choices it does
    // nothing.
    field.onReturnKey = [this]
    {
        if (!question.choices.empty())
            answer(question.choices.back().result);
    };
    field.onEscapeKey = [this] { answer(0); };
    addChildComponent(field);
}

void Dialog::ask(Question newQuestion, Answer onAnswer)
{
    // Must come before the members are overwritten: a question still open gets its answer 0 here,
    // while its own callback is in place.
    dismiss();
    question = std::move(newQuestion);
    pendingAnswer = std::move(onAnswer);

    // The old buttons are kept one question longer: the click of one of them may be what asks.
    retiredButtons = std::move(buttons);
    for (auto& button : retiredButtons)
        removeChildComponent(button.get());
    buttons.clear();
    for (const auto& choice : question.choices)
    {
        auto button = std::make_unique<juce::TextButton>(choice.text);
        orvane::stylePresetPanelButton(*button);
        button->setComponentID(choice.text);
        // The result is captured by value, so the button does not depend on question.choices
        // staying unchanged.
        button->onClick = [this, result = choice.result] { answer(result); };
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }

    const bool hasField = question.fieldLabel.isNotEmpty();
    field.setInputRestrictions(question.maximumLength);
    field.setText(question.fieldText, false);
    field.setVisible(hasField);
    // New buttons have no bounds yet, and an unchanged dialog size would not trigger a layout by
    // itself.
    resized();
    repaint();

    if (isVisible())
        visibilityChanged(); // a question replacing another takes the focus again
    setVisible(true);
}

void Dialog::answer(int result)
{
    // Each question is answered at most once; a late click or key press finds no callback and is
    // ignored.
    if (!pendingAnswer)
        return;
    // Taken first: the answer may ask the next question (a failed rename asks again).
    const auto onAnswer = std::exchange(pendingAnswer, nullptr);
    // The text is copied and the dialog hidden before the callback runs, because a question asked
    // from inside it refills the field and shows the dialog again; hiding afterwards would close
    // that new question.
    const auto text = field.getText();
    setVisible(false);
    onAnswer(result, text);
}

void Dialog::dismiss()
{
    if (pendingAnswer)
        answer(0);
}

bool Dialog::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        answer(0);
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey) && !question.choices.empty())
    {
        answer(question.choices.back().result);
        return true;
    }
    return false;
}

void Dialog::visibilityChanged()
{
    // Focus can only be taken on screen, which also needs every parent to be visible.
    if (!isVisible() || !isShowing())
        return;
    if (field.isVisible())
    {
        field.grabKeyboardFocus();
        field.selectAll();
    }
    else
    {
        grabKeyboardFocus();
    }
}

void Dialog::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState savedState(g);
    const float s = orvane::beginPresetPanel(g, *this, designWidth, designHeight);
    // The first size is a floor in scaled units, the second the design height: for the title, s =
    // 1 gives 22, while s = 0.5 gives 17.5 / 0.5 = 35.
    const auto font = [s](float a, float b) { return orvane::interRegularFont(juce::jmax(a / s, b)); };

    g.setColour(juce::Colour(0xFF2F2F30));
    g.setFont(font(17.5f, 22.0f));
    g.drawText(question.title.toUpperCase(), titleBox, juce::Justification::centredLeft, true);

    const bool hasField = question.fieldLabel.isNotEmpty();
    g.setFont(font(13.5f, 16.0f));
    g.drawFittedText(question.message, (hasField ? messageBoxWithField : messageBoxAlone).toNearestInt(),
                     juce::Justification::topLeft, hasField ? 2 : 5, 0.9f);

    if (hasField)
    {
        g.setColour(juce::Colour(0x852F2F30));
        g.setFont(font(11.0f, 13.0f));
        g.drawText(question.fieldLabel, fieldLabelBox, juce::Justification::centredLeft, false);
    }
}

void Dialog::resized()
{
    const float sx = (float) getWidth() / designWidth;
    const float sy = (float) getHeight() / designHeight;
    const auto place = [sx, sy](juce::Component& child, juce::Rectangle<float> r)
    {
        using orvane::layout::roundHalfEven;
        child.setBounds(roundHalfEven(r.getX() * sx), roundHalfEven(r.getY() * sy), roundHalfEven(r.getWidth() * sx),
                        roundHalfEven(r.getHeight() * sy));
    };
    place(field, fieldBox);
    // The smaller scale keeps the text within a box stretched in one direction: sx = 2 and sy = 1
    // give 18, and half size gives 14 rather than 9.
    const auto fieldFont = orvane::interRegularFont(juce::jmax(18.0f * juce::jmin(sx, sy), 14.0f));
    field.setFont(fieldFont);
    // setFont() alone affects only text inserted later, so text already in the field is restyled
    // too.
    field.applyFontToAllText(fieldFont);

    float right = buttonRowRight;
    // Laid out from the right edge backwards, so the last choice spans 813 to 963, the one before
    // it 647 to 797, and fewer buttons leave the gap on the left.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    {
        place(**it, {right - buttonWidth, buttonRowY, buttonWidth, buttonHeight});
        right -= buttonWidth + buttonGap;
    }
}
