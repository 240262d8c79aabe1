// The processing-mode button, its menu and its link to "live_mode".

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr const char* liveModeId = orvane::parameterId(orvane::ParameterIndex::liveMode);
} // namespace

void OrvaneAudioProcessorEditor::configureProcessingModeControls()
{
    processingModeButton.onClick = [this] { showProcessingModeMenu(); };
}

void OrvaneAudioProcessorEditor::showProcessingModeMenu()
{
    const bool live = processingModeButton.isLiveMode();
    juce::PopupMenu menu;
    menu.setLookAndFeel(&customLookAndFeel);
    menu.addItem(1, "Precision Mode", true, !live);
    menu.addItem(2, "Live Mode", true, live);

    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&processingModeButton),
                       [safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this)](int result)
                       {
                           if (safeEditor == nullptr || result == 0)
                               return;
                           auto* parameter = safeEditor->orvaneProcessor.getParameterTree().getParameter(liveModeId);
                           if (parameter == nullptr)
                               return;
                           // Choosing the ticked item still writes the value, as one gesture.
                           parameter->beginChangeGesture();
                           parameter->setValueNotifyingHost(result == 2 ? 1.0f : 0.0f);
                           parameter->endChangeGesture();
                       });
}

void OrvaneAudioProcessorEditor::parameterChanged(const juce::String& parameterID, float)
{
    // May arrive on the audio thread: only post, and read the value again on the message thread.
    if (parameterID == liveModeId)
        liveModeRefresh.triggerAsyncUpdate();
}

void OrvaneAudioProcessorEditor::updateProcessingModeFromParameter()
{
    const auto* value = orvaneProcessor.getParameterTree().getRawParameterValue(liveModeId);
    processingModeButton.setLiveMode(value != nullptr && value->load() >= 0.5f);
    processingModeButton.repaint();
}
