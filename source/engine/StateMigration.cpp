#include "StateMigration.h"

#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

namespace
{
    enum class Kind { integer, boolean, number, text };

    struct KnownProperty
    {
        const char* name;
        Kind kind;
    };

    // Everything the live "PARAMETERS" tree carries besides its parameters: the format
    // version, the preset name and the editor's display settings.
    const KnownProperty knownProperties[] = {
        { "quarlVersion", Kind::integer },
        { "presetName", Kind::text },
        { "uiWidth", Kind::integer },
        { "uiHeight", Kind::integer },
        { "compactViewRevision", Kind::integer },
        { "quarlPanelPinned", Kind::boolean },
        { "quarlPanelX", Kind::number },
        { "quarlPanelY", Kind::number },
        { "dispRangeDb", Kind::integer },
        { "anaRangeDb", Kind::integer },
        { "anaTilt", Kind::integer },
        { "anaSpeed", Kind::integer },
        { "anaRes", Kind::integer },
        { "anaShowBoth", Kind::boolean },
        { "anaFreeze", Kind::boolean },
    };

    // A finite number written out whole, with nothing after it (read from XML, every value is text).
    std::optional<double> strictNumber (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return std::isfinite ((double) value) ? std::optional<double> ((double) value) : std::nullopt;

        if (! value.isString())
            return std::nullopt;

        const auto text = value.toString().trim();
        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        const double parsed = std::strtod (start, &end);

        if (text.isEmpty() || end == start || *end != 0 || ! std::isfinite (parsed))
            return std::nullopt;

        return parsed;
    }

    // The value in the type its reader expects, or nothing when it cannot be one.
    juce::var saneValue (const juce::var& value, Kind kind)
    {
        if (kind == Kind::text)
            return value.isString() ? value : juce::var();

        const auto number = strictNumber (value);

        if (! number.has_value())
        {
            if (kind == Kind::boolean && value.isString())
            {
                const auto text = value.toString().trim();
                if (text.equalsIgnoreCase ("true"))  return true;
                if (text.equalsIgnoreCase ("false")) return false;
            }

            return {};
        }

        switch (kind)
        {
            case Kind::integer:
                if (*number != std::floor (*number) || std::abs (*number) > (double) std::numeric_limits<int>::max())
                    return {};
                return (int) *number;

            case Kind::boolean:
                return *number != 0.0;

            case Kind::number:
            case Kind::text:
                break;
        }

        return *number;
    }

    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept   { return (size_t) s.hash(); }
    };

    bool isKnownParameter (const juce::String& parameterId)
    {
        static const std::unordered_set<juce::String, StringHash> ids = []
        {
            std::unordered_set<juce::String, StringHash> result;
            for (int b = 0; b < numBands; ++b)
                for (int k = 0; k < numBandKeys; ++k)
                    result.insert (makeBandParamId (b, (BandKey) k));
            for (const auto* id : globalParameterIds())
                result.insert (id);
            return result;
        }();

        return ids.count (parameterId) > 0;
    }
}

juce::ValueTree migrateParameterState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (stateIds::parameters))
        return {};

    // A fresh tree holding only what the processor knows, each in its expected type: stray
    // elements and attributes would otherwise ride along in every later save, and a repeated
    // attribute would load one value and save another.
    juce::ValueTree clean (stateIds::parameters);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto known = std::find_if (std::begin (knownProperties), std::end (knownProperties),
                                         [&] (const KnownProperty& k) { return name == juce::StringRef (k.name); });

        if (known != std::end (knownProperties) && ! clean.hasProperty (name))
        {
            const auto value = saneValue (tree.getProperty (name), known->kind);

            if (! value.isVoid())
                clean.setProperty (name, value, nullptr);
        }
    }

    const auto add = [&clean] (const juce::String& id, const juce::var& value)
    {
        juce::ValueTree param (stateIds::param);
        param.setProperty (stateIds::paramId, id, nullptr);
        param.setProperty (stateIds::paramValue, value, nullptr);
        clean.appendChild (param, nullptr);
    };

    // One entry per parameter, where the tree first holds it. Of repeated entries the last
    // counts, as the framework reads them; within one entry, the first of repeated attributes.
    std::unordered_map<juce::String, juce::var, StringHash> values;
    juce::StringArray order;

    for (const auto& child : tree)
    {
        if (! child.hasType (stateIds::param))
            continue;

        const auto id = child.getProperty (stateIds::paramId).toString();

        if (! isKnownParameter (id))
            continue;

        if (! values.count (id))
            order.add (id);

        // Read as the parameter reads it; a "nan" or "inf" would reach the filters.
        const auto stored = (double) child.getProperty (stateIds::paramValue);

        if (child.hasProperty (stateIds::paramValue) && std::isfinite (stored)
             && std::abs (stored) <= (double) std::numeric_limits<float>::max())
            values[id] = (double) (float) stored;
        else
            values[id] = juce::var();
    }

    for (const auto& id : order)
        if (const auto& value = values[id]; ! value.isVoid())
            add (id, value);

    // The dynamic source came after the first format: a state without any usable source is
    // an older one, and its bands start at Internal. A newer state keeps a dropped source out,
    // so that the parameter keeps its value; its save then still reads as a newer state.
    std::vector<juce::String> sourceIds;
    for (int b = 0; b < numBands; ++b)
        sourceIds.push_back (makeBandParamId (b, bandDynSource));

    if (std::all_of (sourceIds.begin(), sourceIds.end(), [&] (const auto& id) { return values[id].isVoid(); }))
        for (const auto& id : sourceIds)
            add (id, 0.0);

    return clean;
}
