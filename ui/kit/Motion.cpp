/*
 * Moves an animated value by bounded steps, one per call, and starts menu fades through the
 * desktop's shared animator; each call reads the reduce-motion setting afresh.
 */
#include "ui/kit/Motion.h"

#include "family/ReducedMotion.h"

#include <cmath>

namespace tessel::ui
{

float Motion::step(float value, float target, float stepSize)
{
    if (std::abs(target - value) <= stepSize || family::ReducedMotion::reduced())
        return target;
    return value + (target > value ? stepSize : -stepSize);
}

void Motion::fadeInMenu(juce::Component& component)
{
    if (family::ReducedMotion::reduced())
        return;
    component.setAlpha(0.0f);
    // The fade starts on a later message-loop turn, when the menu may already be deleted; the safe
    // pointer then yields null and nothing is animated.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<juce::Component>(&component)]
        {
            if (auto* c = safe.getComponent())
                juce::Desktop::getInstance().getAnimator().animateComponent(c, c->getBounds(), 1.0f,
                                                                            menuFadeMs, false, 1.0, 1.0);
        });
}

} // namespace tessel::ui
