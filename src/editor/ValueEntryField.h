#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvane
{
// A one-line field for typing a value where the value is shown: Return hands the text on,
// Escape or a click elsewhere closes it and changes nothing. Hidden until opened.
class ValueEntryField : public juce::TextEditor
{
  public:
    struct Style
    {
        juce::Colour background, outline, text;
        juce::Font font;
        float cornerRadius;
        juce::Justification justification = juce::Justification::centred;
    };

    ValueEntryField();

    // Called with the typed text after Return, once the field has closed.
    std::function<void(const juce::String&)> onCommit;
    // Called whenever the field closes, committed or not.
    std::function<void()> onClose;

    void open(const juce::String& initialText, juce::Rectangle<int> bounds, const Style& style);
    // Closes without a change.
    void cancel();
    // What Return does.
    void commit();
    bool isOpen() const { return isVisible(); }

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;

  private:
    void close();

    Style style{};
};

// Sets a parameter from typed text, read by the parameter's own text conversion, as one complete
// gesture. Text that is no value, or the value it already has, changes nothing; false then.
bool setParameterFromText(juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace orvane
