/*
 * Turns parameter gestures into undo steps. The first gesture to open records every value through
 * beginStep, and the last to close lets commitStep compare them and give the differences to the
 * undo manager; a ScopedStep widens this to all parameters, and performStep adds a ready-made
 * action instead. While an action replays, the shared applying flag makes parameterGestureChanged
 * ignore the gestures it causes. Gestures and scopes count only on the message thread, but
 * forgetAllSteps also works from other threads by leaving a request.
 */
#include "processor/ParameterUndoHistory.h"

#include <utility>

namespace orvane
{
// The values of one step, set again (redo) or back (undo) with a gesture around each parameter,
// so a host records the change as it would any edit.
class ParameterUndoHistory::ParameterChangeAction : public juce::UndoableAction
{
  public:
    struct Change
    {
        juce::AudioProcessorParameter* parameter;
        float before, after; // normalised
    };

    ParameterChangeAction(bool& applyingFlag, std::vector<Change> changesToKeep)
        : applying(applyingFlag), changes(std::move(changesToKeep))
    {
    }

    // The first perform is the edit that already happened.
    bool perform() override
    {
        if (!alreadyApplied)
            apply(true);
        alreadyApplied = false;
        return true;
    }

    bool undo() override
    {
        apply(false);
        return true;
    }

    int getSizeInUnits() override { return (int) changes.size() + 1; }

    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override
    {
        auto* later = dynamic_cast<ParameterChangeAction*>(next);
        if (later == nullptr || changes.size() != 1 || later->changes.size() != 1 ||
            changes[0].parameter != later->changes[0].parameter)
            return nullptr;
        // Steps from 0.2 to 0.3 and from 0.3 to 0.5 become one from 0.2 to 0.5.
        auto* merged =
            new ParameterChangeAction(applying, {{changes[0].parameter, changes[0].before, later->changes[0].after}});
        // Both edits have already happened, and the undo manager first performs the merged action
        // on a redo. That call has to set the value, not be skipped.
        merged->alreadyApplied = false;
        return merged;
    }

  private:
    void apply(bool forward)
    {
        const juce::ScopedValueSetter<bool> marker(applying, true);
        for (const auto& change : changes)
            change.parameter->beginChangeGesture();
        for (const auto& change : changes)
            change.parameter->setValueNotifyingHost(forward ? change.after : change.before);
        for (const auto& change : changes)
            change.parameter->endChangeGesture();
    }

    bool& applying;
    std::vector<Change> changes;
    bool alreadyApplied = true;
};

// Runs another action with the history's own changes marked as replayed, so the gestures its
// parameter changes open are not taken for a new edit.
class ParameterUndoHistory::GuardedAction : public juce::UndoableAction
{
  public:
    GuardedAction(bool& applyingFlag, std::unique_ptr<juce::UndoableAction> inner)
        : applying(applyingFlag), action(std::move(inner))
    {
    }

    bool perform() override
    {
        const juce::ScopedValueSetter<bool> marker(applying, true);
        return action->perform();
    }

    bool undo() override
    {
        const juce::ScopedValueSetter<bool> marker(applying, true);
        return action->undo();
    }

    int getSizeInUnits() override { return action->getSizeInUnits(); }

  private:
    bool& applying;
    std::unique_ptr<juce::UndoableAction> action;
};

ParameterUndoHistory::ParameterUndoHistory(juce::AudioProcessor& processor)
    : parameters(processor.getParameters()), valuesAtStart((size_t) parameters.size()),
      touched((size_t) parameters.size())
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
}

ParameterUndoHistory::~ParameterUndoHistory()
{
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

void ParameterUndoHistory::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    if (applying || !juce::MessageManager::existsAndIsCurrentThread() ||
        !juce::isPositiveAndBelow(parameterIndex, parameters.size()))
        return;

    // Inside a scoped step gestures are only counted: the scope's step holds their changes.
    if (gestureIsStarting)
    {
        // Gestures are counted across all parameters: two that overlap give 1, 2, 1, 0 and become
        // one step, committed at the last end.
        if (openGestures++ == 0 && openScopes == 0)
            beginStep(parameters[parameterIndex]->getName(64), parameterIndex);
        touched[(size_t) parameterIndex] = true;
        return;
    }
    // An end whose start was ignored can find the count at zero; it then does nothing, and the
    // count never goes negative.
    if (openGestures > 0 && --openGestures == 0 && openScopes == 0)
        commitStep();
}

void ParameterUndoHistory::beginStep(const juce::String& name, int firstTouchedIndex)
{
    stepName = name;
    stepStartMs = juce::Time::getMillisecondCounter();
    std::fill(touched.begin(), touched.end(), false);
    if (firstTouchedIndex >= 0)
        touched[(size_t) firstTouchedIndex] = true;
    // All values are recorded, not just the touched one, since other parameters may join before
    // the step ends.
    for (int i = 0; i < parameters.size(); ++i)
        valuesAtStart[(size_t) i] = parameters[i]->getValue();
}

void ParameterUndoHistory::commitStep()
{
    forgetIfRequested();
    std::vector<ParameterChangeAction::Change> changes;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float now = parameters[i]->getValue();
        // A parameter that automation moved meanwhile is left out unless a scope asked for all of
        // them. One dragged away and back to the same value adds nothing.
        if ((wholeTreeStep || touched[(size_t) i]) && now != valuesAtStart[(size_t) i])
            changes.push_back({parameters[i], valuesAtStart[(size_t) i], now});
    }
    // Reset before the early return, or an empty scoped step would make the next gesture record
    // every changed parameter.
    const bool scoped = std::exchange(wholeTreeStep, false);
    if (changes.empty())
        return;

    // Only the small steps of one control merge; a scoped operation is always a step of its own.
    const int single = changes.size() == 1 && !scoped ? changes[0].parameter->getParameterIndex() : -1;
    // The window runs from the last commit to this step's start, so a long drag can still merge.
    // Steps of several parameters are all marked -1, and the first test keeps them from passing as
    // the same control.
    const bool mergesWithLast = single >= 0 && single == lastSingleParameter && undoManager.canUndo() &&
                                stepStartMs - lastCommitMs < mergeWindowMs;
    if (!mergesWithLast)
        undoManager.beginNewTransaction(stepName);
    undoManager.perform(new ParameterChangeAction(applying, std::move(changes)));

    lastSingleParameter = single;
    lastCommitMs = juce::Time::getMillisecondCounter();
}

bool ParameterUndoHistory::applyHistory(bool undoing)
{
    forgetIfRequested();
    if (openGestures > 0 || openScopes > 0)
        return false; // an edit is under way; its step is not complete yet
    // Stops a quick edit right after an undo or redo from merging into an earlier step.
    lastSingleParameter = -1;
    return undoing ? undoManager.undo() : undoManager.redo();
}

void ParameterUndoHistory::performStep(const juce::String& name, std::unique_ptr<juce::UndoableAction> action)
{
    if (action == nullptr)
        return;
    // Done before the new step is added, or a waiting request would later remove that step as
    // well.
    forgetIfRequested();
    lastSingleParameter = -1;
    undoManager.beginNewTransaction(name);
    undoManager.perform(new GuardedAction(applying, std::move(action)));
    undoManager.beginNewTransaction(); // a following edit never joins this step
}

bool ParameterUndoHistory::undo()
{
    return applyHistory(true);
}

bool ParameterUndoHistory::redo()
{
    return applyHistory(false);
}

void ParameterUndoHistory::clear()
{
    // Dropped here, or a request still waiting would also wipe the steps made after this call.
    forgetRequested = false;
    undoManager.clearUndoHistory();
    lastSingleParameter = -1;
}

void ParameterUndoHistory::forgetAllSteps()
{
    // Off the message thread only the request is left; the steps go at the next commit, undo, redo
    // or performStep.
    forgetRequested = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
        forgetIfRequested();
}

void ParameterUndoHistory::forgetIfRequested()
{
    if (forgetRequested.exchange(false))
        clear();
}

ParameterUndoHistory::ScopedStep::ScopedStep(ParameterUndoHistory* owner, const juce::String& name)
    : history(owner != nullptr && juce::MessageManager::existsAndIsCurrentThread() ? owner : nullptr)
{
    if (history == nullptr || history->openScopes++ > 0)
        return;
    // A scope opened inside a gesture step takes that step over.
    if (history->openGestures == 0)
        history->beginStep(name, -1);
    // If a gesture was already open, the values from its start are kept, and only the step's name
    // and reach change.
    history->stepName = name;
    history->wholeTreeStep = true;
}

ParameterUndoHistory::ScopedStep::~ScopedStep()
{
    if (history == nullptr || --history->openScopes > 0)
        return;
    // With a gesture still open the step stays pending, and parameterGestureChanged commits it,
    // still covering all parameters, when the last gesture ends.
    if (history->openGestures == 0)
        history->commitStep();
}
} // namespace orvane
