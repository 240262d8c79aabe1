#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
// The framework's own message dispatch (the body of its modal loops, which tests cannot use).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace orvane::test
{
// Runs posted messages and timers until `done` holds or the time is up; true when it holds.
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// A direct child found by component ID, or else by name.
inline juce::Component* findChild(juce::Component& parent, const juce::String& idOrName)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == idOrName)
            return child;
    for (auto* child : parent.getChildren())
        if (child->getName() == idOrName)
            return child;
    return nullptr;
}

// Closes an editor the way a host does: the processor hears of it first.
struct EditorCloser
{
    void operator()(juce::AudioProcessorEditor* editor) const
    {
        if (editor == nullptr)
            return;
        editor->processor.editorBeingDeleted(editor);
        delete editor;
    }
};

using EditorPtr = std::unique_ptr<juce::AudioProcessorEditor, EditorCloser>;

inline EditorPtr openEditor(OrvaneAudioProcessor& processor)
{
    return EditorPtr(processor.createEditorIfNeeded());
}

inline void setParameter(OrvaneAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

inline juce::Image solidImage(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    image.clear(image.getBounds(), colour);
    return image;
}
} // namespace orvane::test
