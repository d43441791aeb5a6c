#include "PluginProcessor.h"

#include <cmath>

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID != processorTimerId)
        return;

    if (nonFiniteParameterSeen.exchange (false))
        repairNonFiniteParameters();
}

// A parameter that reported a non-finite value goes back to its default through the host-notifying
// setter; the listener then stores the default in its mirror.
void PluginProcessor::repairNonFiniteParameters()
{
    for (const auto& id : parameterIds)
        if (auto* parameter = parameterFor (id))
            if (! std::isfinite (parameter->getValue()))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
}
