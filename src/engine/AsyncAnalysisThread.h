#pragma once

#include "engine/ResonanceSuppressorDSP.h"

namespace orvane
{
// The worker thread: drains the sample queue into the worker engine and stages its targets.
class ResonanceSuppressorDSP::AsyncAnalysisThread : public juce::Thread
{
  public:
    explicit AsyncAnalysisThread(ResonanceSuppressorDSP& ownerEngine)
        : juce::Thread("Orvane detector worker"), owner(&ownerEngine)
    {
    }

    void run() override;

  private:
    ResonanceSuppressorDSP* owner;
};
} // namespace orvane
