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
    const juce::Identifier param ("PARAM");
    const juce::Identifier paramId ("id");
    const juce::Identifier paramValue ("value");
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

        if (! copy.getChildWithProperty (stateIds::paramId, id).isValid())
        {
            juce::ValueTree param (stateIds::param);
            param.setProperty (stateIds::paramId, id, nullptr);
            param.setProperty (stateIds::paramValue, 0, nullptr);
            copy.appendChild (param, nullptr);
        }
    }

    // A "nan" or "inf" would otherwise reach the parameters and the filters.
    for (int i = copy.getNumChildren(); --i >= 0;)
    {
        const auto child = copy.getChild (i);

        if (child.hasProperty (stateIds::paramValue) && ! std::isfinite ((double) child.getProperty (stateIds::paramValue)))
            copy.removeChild (i, nullptr);
    }

    return copy;
}
