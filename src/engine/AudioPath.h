/*
 * Provides two independent building blocks that advance one step per call: a value ramp and a
 * second-order filter. The ramp needs its length from reset before setTarget can glide, since the
 * default length of 0 makes it jump. The filter carries two state values from one sample to the
 * next.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace orvane
{
// A linear ramp towards a target over a fixed number of steps.
struct LinearSmoother
{
    float current = 0.0f;
    float target = 0.0f;
    float increment = 0.0f;
    int remainingSteps = 0;
    int rampLengthSteps = 0;

    void reset(int lengthSteps, float value)
    {
        rampLengthSteps = lengthSteps < 0 ? 0 : lengthSteps;
        current = target = value;
        increment = 0.0f;
        remainingSteps = 0;
    }

    void jumpTo(float value)
    {
        current = target = value;
        increment = 0.0f;
        remainingSteps = 0;
    }

    void setTarget(float newTarget)
    {
        if (std::abs(newTarget - target) <= 1.2e-7f * std::max(std::abs(newTarget), std::abs(target)))
            return;
        target = newTarget;
        if (rampLengthSteps <= 0)
        {
            current = target;
            remainingSteps = 0;
            return;
        }
        remainingSteps = rampLengthSteps;
        // A change in mid-ramp starts from the current value and takes the full length again: at
        // 0.5 with 4 steps, a new target of 0 gives -0.125 per step.
        increment = (target - current) / static_cast<float>(rampLengthSteps);
    }

    float next()
    {
        if (remainingSteps <= 0)
            return current = target;
        --remainingSteps;
        current = remainingSteps == 0 ? target : current + increment;
        return current;
    }
};

// One peaking section, transposed direct form II; coefficients normalised so that a0 = 1.
struct BiquadState
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // The state is kept, so what it still holds drains into the next two outputs.
    void setIdentity()
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
    }

    float process(float x)
    {
        const float out = b0 * x + s1;
        s1 = b1 * x - a1 * out + s2;
        s2 = b2 * x - a2 * out;
        return out;
    }
};
} // namespace orvane
