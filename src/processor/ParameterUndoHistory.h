#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvane
{
// Undo and redo of the parameter edits made with the plug-in's own controls, kept in the
// framework's UndoManager. Every such edit is bracketed by change gestures (hosts need them to
// record automation), so the history follows the gestures: from the first gesture opening to the
// last one closing is one step, holding each touched parameter's value before and after. A
// ScopedStep makes a larger operation (a preset load) one step, whatever it changes inside.
// Host automation and host-side edits open no gestures here and are never recorded.
//
// Message thread only: gestures reported on any other thread are ignored.
class ParameterUndoHistory : private juce::AudioProcessorParameter::Listener
{
  public:
    // Steps of one parameter that follow each other this closely (wheel notches, arrow-key steps)
    // are merged into one.
    static constexpr juce::uint32 mergeWindowMs = 600;

    explicit ParameterUndoHistory(juce::AudioProcessor& processor);
    ~ParameterUndoHistory() override;

    bool canUndo() const { return !forgetRequested && undoManager.canUndo(); }
    bool canRedo() const { return !forgetRequested && undoManager.canRedo(); }
    // What the next undo or redo would change, e.g. "Depth" or "Load Preset".
    juce::String getUndoDescription() const { return canUndo() ? undoManager.getUndoDescription() : juce::String(); }
    juce::String getRedoDescription() const { return canRedo() ? undoManager.getRedoDescription() : juce::String(); }

    // Each sets the parameters of one step back (or forward again), every value inside a gesture.
    bool undo();
    bool redo();
    void clear();
    // The host replaced the whole state (a project reopened): earlier steps would lead back into
    // settings that are gone, so they are forgotten. Callable from any thread; the history itself
    // is emptied on the message thread.
    void forgetAllSteps();

    juce::UndoManager& getUndoManager() { return undoManager; }

    // Keeps an operation that changes more than parameter values (an A/B slot switch) as one step of
    // its own, performing it now. The action sets its parameters itself, with gestures, on perform
    // and on undo; those changes are not recorded a second time.
    void performStep(const juce::String& name, std::unique_ptr<juce::UndoableAction> action);

    // Everything changed while it lives is one step named `name`. Nests; a null history does nothing.
    class ScopedStep
    {
      public:
        ScopedStep(ParameterUndoHistory* history, const juce::String& name);
        ~ScopedStep();

      private:
        ParameterUndoHistory* history;
        JUCE_DECLARE_NON_COPYABLE(ScopedStep)
    };

  private:
    class ParameterChangeAction;
    class GuardedAction;

    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    void beginStep(const juce::String& name, int firstTouchedIndex);
    void commitStep();
    bool applyHistory(bool undoing);
    void forgetIfRequested();

    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::UndoManager undoManager;

    std::vector<float> valuesAtStart;
    std::vector<bool> touched;
    bool wholeTreeStep = false; // a scoped step compares every parameter, a gesture step its own
    juce::String stepName;
    juce::uint32 stepStartMs = 0;
    int openGestures = 0;
    int openScopes = 0;
    bool applying = false;
    std::atomic<bool> forgetRequested{false};

    int lastSingleParameter = -1; // of the last step, when it changed only one
    juce::uint32 lastCommitMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterUndoHistory)
};
} // namespace orvane
