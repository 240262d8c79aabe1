#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvane
{
// Reports when a component starts or stops being on screen: it or a parent is shown or hidden, or
// it gets or loses a window. A minimised window is not reported on every platform, so the owner
// also calls check() now and then while the component has a window.
class ShowingWatcher : private juce::ComponentMovementWatcher
{
  public:
    ShowingWatcher(juce::Component& watched, std::function<void(bool showing)> onShowingChanged);

    // Compares with the last report and reports a change; the first call always reports.
    void check();
    bool isShowing() const { return showing; }

  private:
    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { check(); }
    void componentVisibilityChanged() override { check(); }
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    juce::Component& component;
    std::function<void(bool)> onChange;
    bool showing = false;
    bool reported = false;
};
} // namespace orvane
