#include "GestureCoalescer.h"

#include <cmath>

namespace orvex::ui
{
    struct GestureCoalescer::State : public juce::Timer,
                                     public std::enable_shared_from_this<State>
    {
        juce::RangedAudioParameter* target = nullptr;
        juce::RangedAudioParameter* gestureParameter = nullptr;
        std::function<void()> onGestureStart;
        int idleMs = 400;
        int callbackDepth = 0;
        bool enabled = true;
        bool gestureOpen = false;
        bool endRequested = false;
        juce::int64 endCount = 0;
        juce::uint32 lastChangeMs = 0;

        static constexpr int timerPeriodMs = 60;

        void timerCallback() override
        {
            const auto keepAliveWhileRunning = shared_from_this();

            if (juce::Time::getMillisecondCounter() - lastChangeMs >= (juce::uint32) idleMs)
                end();
        }

        // Anything that may call back into us (the user's callback, the host) runs with the depth
        // raised; an end asked for meanwhile waits until the outermost call out has returned.
        template <typename Function>
        void callOut (Function&& function)
        {
            ++callbackDepth;
            function();
            --callbackDepth;
            carryOutDeferredEnd();
        }

        void end()
        {
            stopTimer();
            ++endCount;
            endRequested = true;
            carryOutDeferredEnd();
        }

        void carryOutDeferredEnd()
        {
            if (! endRequested || callbackDepth != 0)
                return;

            endRequested = false;

            if (! gestureOpen)
                return;

            gestureOpen = false;
            auto* parameter = std::exchange (gestureParameter, nullptr);
            callOut ([parameter] { parameter->endChangeGesture(); });
        }

        void renew()
        {
            lastChangeMs = juce::Time::getMillisecondCounter();

            if (! isTimerRunning())
                startTimer (timerPeriodMs);
        }

        void keepAlive()
        {
            if (enabled && gestureOpen && ! endRequested)
                renew();
        }

        void setTarget (juce::RangedAudioParameter* parameter)
        {
            if (parameter == target)
                return;

            target = parameter;
            end();
        }

        void applySteps (int steps, const FeelSettings& settings, bool fine)
        {
            auto* p = target;

            if (p == nullptr || steps == 0 || ! enabled || callbackDepth != 0)
                return;

            const int direction = steps > 0 ? 1 : -1;
            const auto& range = p->getNormalisableRange();
            const auto snap = [&range] (double v) { return (double) range.snapToLegalValue ((float) v); };
            auto value = snap (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));

            for (int i = 0; i < std::abs (steps); ++i)
            {
                if (settings.grid != GridKind::proportional)
                {
                    value = stepValue (value, direction, settings, fine, range.start, range.end);
                    continue;
                }

                const auto s = fine ? settings.fineStep : settings.step;

                if (s <= 0.0)
                    break;

                // Measured in the parameter's normalised (skewed) space.
                const auto proportion = (double) range.convertTo0to1 ((float) snap (value));
                const auto stepped = juce::jlimit (0.0, 1.0, stepOnGrid (proportion / s, direction) * s);
                value = snap (range.convertFrom0to1 ((float) stepped));
            }

            p = target;

            if (p == nullptr || ! std::isfinite ((float) value))
                return;

            const auto normalised = p->getNormalisableRange().convertTo0to1 (p->getNormalisableRange().snapToLegalValue ((float) value));

            if (! enabled || p != target || callbackDepth != 0 || endRequested)
                return;

            if (! gestureOpen)
            {
                if (onGestureStart != nullptr)
                {
                    const auto endCountBefore = endCount;
                    auto callback = onGestureStart;
                    callOut ([&callback] { callback(); });

                    if (! enabled || p != target || endRequested || endCount != endCountBefore)
                        return;
                }

                gestureParameter = p;
                gestureOpen = true;
                callOut ([p] { p->beginChangeGesture(); });

                if (! enabled || ! gestureOpen || gestureParameter != p || p != target)
                    return;
            }

            if (enabled && gestureOpen && ! endRequested)
                renew();

            if (gestureParameter == p)
                callOut ([p, normalised] { p->setValueNotifyingHost (normalised); });
        }
    };

    GestureCoalescer::GestureCoalescer()
        : state (std::make_shared<State>())
    {
    }

    GestureCoalescer::~GestureCoalescer()
    {
        const auto keep = state;
        keep->enabled = false;
        keep->end();
    }

    void GestureCoalescer::setTarget (juce::RangedAudioParameter* parameter)
    {
        const auto keep = state;
        keep->setTarget (parameter);
    }

    void GestureCoalescer::setOnGestureStart (std::function<void()> callback)
    {
        state->onGestureStart = std::move (callback);
    }

    void GestureCoalescer::applySteps (int steps, const FeelSettings& settings, bool fine)
    {
        const auto keep = state;
        keep->applySteps (steps, settings, fine);
    }

    void GestureCoalescer::keepAlive()
    {
        const auto keep = state;
        keep->keepAlive();
    }

    void GestureCoalescer::endGesture()
    {
        const auto keep = state;
        keep->end();
    }
}
