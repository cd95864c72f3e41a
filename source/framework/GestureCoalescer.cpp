/*
 * Applies grid steps to a parameter between one beginChangeGesture and its matching
 * endChangeGesture. The first step opens the gesture, later steps renew its time stamp, and the
 * timer or an explicit end closes it. Calls to the user or the host go through callOut, and an end
 * requested during one waits until callbackDepth is back at zero. The owner's methods hold a local
 * reference to the state, so a callback that destroys the owner does not pull it from under them.
 */
#include "GestureCoalescer.h"

#include "DeferredGestureRun.h"

#include <cmath>

namespace orvex::ui
{
    struct GestureCoalescer::State : public juce::Timer,
                                     public std::enable_shared_from_this<State>
    {
        juce::RangedAudioParameter* target = nullptr;
        // Kept apart from target, which may change while a gesture is open: the end must go to the
        // parameter that received the begin.
        juce::RangedAudioParameter* gestureParameter = nullptr;
        std::function<void()> onGestureStart;
        int callbackDepth = 0;
        bool enabled = true;
        bool gestureOpen = false;
        bool endRequested = false;
        // Lets applySteps notice an end that was both requested and carried out during the start
        // callback, when endRequested is already false again.
        juce::int64 endCount = 0;
        juce::uint32 lastChangeMs = 0;
        DeferredGestureRun run { [this] { shared_from_this()->end(); } };

        void timerCallback() override
        {
            // Closing the gesture calls the host, which may lead to the owner being destroyed.
            const auto keepAliveWhileRunning = shared_from_this();

            if (juce::Time::getMillisecondCounter() - lastChangeMs >= gestureIdleEndMs)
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

            // With no gesture open the request is simply used up.
            if (! gestureOpen)
                return;

            // The state is cleared before the host is called, so a nested end finds nothing open
            // and cannot send a second endChangeGesture.
            gestureOpen = false;
            run.closed();
            auto* parameter = std::exchange (gestureParameter, nullptr);
            callOut ([parameter] { parameter->endChangeGesture(); });
        }

        void renew()
        {
            lastChangeMs = juce::Time::getMillisecondCounter();

            if (! isTimerRunning())
                startTimer (gestureCheckPeriodMs);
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

            // Set before end(), so code called while the old gesture closes already meets the new
            // target.
            target = parameter;
            end();
        }

        void applySteps (int steps, const FeelSettings& settings, bool fine)
        {
            auto* p = target;

            // Steps made from inside a callback are dropped, not queued.
            if (p == nullptr || steps == 0 || ! enabled || callbackDepth != 0 || endRequested)
                return;

            const auto& range = p->getNormalisableRange();
            const auto snap = [&range] (double v) { return (double) range.snapToLegalValue ((float) v); };

            // The proportional grid is measured in the parameter's normalised (skewed) space.
            const auto value = applyGridSteps (snap (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue()))),
                                               steps, settings, fine, range.start, range.end,
                                               [&] (double v) { return (double) range.convertTo0to1 ((float) snap (v)); },
                                               [&] (double proportion) { return snap (range.convertFrom0to1 ((float) proportion)); });

            // Checked before a gesture opens, so a value that is not finite leaves no empty
            // gesture behind.
            if (! std::isfinite ((float) value))
                return;

            const auto normalised = range.convertTo0to1 (range.snapToLegalValue ((float) value));

            if (! gestureOpen)
            {
                if (onGestureStart != nullptr)
                {
                    const auto endCountBefore = endCount;
                    auto callback = onGestureStart;
                    callOut ([&callback] { callback(); });

                    // The callback may have disabled, retargeted or ended this run; the step is
                    // then given up before the host hears of it.
                    if (! enabled || p != target || endRequested || endCount != endCountBefore)
                        return;
                }

                gestureParameter = p;
                // Marked open before the begin call, so an end requested during that call is
                // carried out straight after it and the pair stays matched.
                gestureOpen = true;
                callOut ([p] { p->beginChangeGesture(); });

                if (! enabled || ! gestureOpen || gestureParameter != p || p != target)
                    return;

                run.opened (*p);
            }

            if (enabled && gestureOpen && ! endRequested)
                renew();

            // gestureParameter is null once the gesture has closed, so no value is sent outside
            // one.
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
        // Disabling comes first: if the owner is destroyed inside its own start callback, the
        // waiting applySteps then stops without opening a gesture.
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
