/*
 * Turns the watcher's callbacks and direct check() calls into one onChange call per change in
 * isShowing().
 */
#include "editor/ShowingWatcher.h"

namespace orvane
{
ShowingWatcher::ShowingWatcher(juce::Component& watched, std::function<void(bool)> onShowingChanged)
    : juce::ComponentMovementWatcher(&watched), component(watched), onChange(std::move(onShowingChanged))
{
}

void ShowingWatcher::check()
{
    const bool now = component.isShowing();
    if (reported && now == showing)
        return;
    // Stored before the callback, so a check() made inside it does not repeat the report.
    showing = now;
    reported = true;
    if (onChange)
        onChange(now);
}
} // namespace orvane
