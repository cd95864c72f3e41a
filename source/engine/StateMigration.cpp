#include "StateMigration.h"

#include "Parameters.h"

#include <cmath>

namespace stateIds
{
    const juce::Identifier root ("QUARLEQ");
    const juce::Identifier parameters ("PARAMETERS");
    const juce::Identifier slotA ("SLOT_A");
    const juce::Identifier slotB ("SLOT_B");
    const juce::Identifier slotIsA ("slotIsA");
    const juce::Identifier dynTiming ("dynTiming");
    const juce::Identifier quarlVersion ("quarlVersion");
    const juce::Identifier presetName ("presetName");
}

namespace
{
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
}

juce::ValueTree migrateParameterState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (stateIds::parameters))
        return {};

    auto copy = tree.createCopy();

    // The dynamic source came after the first format: older states start it at Internal.
    for (int b = 0; b < numBands; ++b)
    {
        const auto id = makeBandParamId (b, bandDynSource);

        if (! copy.getChildWithProperty (idProperty, id).isValid())
        {
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, id, nullptr);
            param.setProperty (valueProperty, 0, nullptr);
            copy.appendChild (param, nullptr);
        }
    }

    // A "nan" or "inf" would otherwise reach the parameters and the filters.
    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        const auto child = copy.getChild (i);

        if (child.hasProperty (valueProperty) && ! std::isfinite ((double) child.getProperty (valueProperty)))
            copy.removeChild (i, nullptr);
    }

    return copy;
}
