#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvex::ui
{
    // How one step is measured.
    enum class GridKind : int
    {
        proportional = 0, // a fraction of the control's proportional length (or of the normalised range)
        interval = 1,     // a fixed amount counted from origin
        ratio = 2         // a factor counted from origin
    };

    // A value control's step and snap settings.
    struct FeelSettings
    {
        GridKind grid = GridKind::proportional;
        double step = 0.05;
        double fineStep = 0.01;
        double origin = 0.0;              // ratio grids treat 0 or less as 1
        double fineDragFactor = 0.1;
        double snapStep = 0.0;            // 0 or less: no snapping at all
        double snapTolerance = 0.15;
        double snapDefault = 0.0;
        double snapDefaultDistance = 0.0; // 0 or less: the default does not attract
        bool hasDefault = true;
        double defaultValue = 0.0;
    };

    // The modifier flags for fine adjustment and for the reset click.
    struct FeelModifiers
    {
        juce::ModifierKeys fine;
        juce::ModifierKeys reset;
    };

    // Pro Tools: fine = Ctrl, reset = Alt-click. Every other host and the standalone app: fine = Shift, reset = Ctrl-click.
    FeelModifiers feelModifiersFor (bool hostIsProTools) noexcept;

    // The pair for the host we run in; the host is asked once per process.
    FeelModifiers feelModifiers();

    // Asks the host anew (or the test override) whether it is Pro Tools.
    bool hostIsProToolsNow();

    // value snapped to the nearest multiple of step within tolerance, or to defaultValue within
    // defaultDistance; a step of 0 or less disables both.
    double snapToGridOrDefault (double value, double step, double tolerance, double defaultValue, double defaultDistance);

    // Moves a position measured in grid units to the next grid point in the direction of steps;
    // a position within 0.001 of a grid point moves by the whole count.
    double stepOnGrid (double position, int steps);

    // One step of an interval or ratio grid, clamped to the range.
    double stepValue (double value, int direction, const FeelSettings& settings, bool fine, double rangeStart, double rangeEnd);

    // Moves a value by whole grid steps. Interval and ratio grids step the value itself; the
    // proportional grid steps along the control's proportion 0..1, reached through the two
    // conversions given (so that it follows the control's skew).
    template <typename ToProportion, typename FromProportion>
    double applyGridSteps (double value, int steps, const FeelSettings& settings, bool fine,
                           double rangeStart, double rangeEnd,
                           ToProportion&& toProportion, FromProportion&& fromProportion)
    {
        const int direction = steps > 0 ? 1 : -1;

        for (int i = 0; i < std::abs (steps); ++i)
        {
            if (settings.grid != GridKind::proportional)
            {
                value = stepValue (value, direction, settings, fine, rangeStart, rangeEnd);
                continue;
            }

            const auto s = fine ? settings.fineStep : settings.step;

            if (s <= 0.0)
                break;

            value = fromProportion (juce::jlimit (0.0, 1.0, stepOnGrid (toProportion (value) / s, direction) * s));
        }

        return value;
    }

    // A run of wheel or key steps is one host gesture: checked this often, it ends this long
    // after the run's last step.
    constexpr int gestureCheckPeriodMs = 60;
    constexpr juce::uint32 gestureIdleEndMs = 400;

    namespace detail
    {
        // The real question to the host: is it Pro Tools?
        bool hostIsProTools();

        // Replaces the host question that feelModifiers asks; null restores it. Lets the Pro Tools
        // pair be exercised where no such host runs.
        using HostCheck = bool (*)();
        void setHostCheckOverride (HostCheck check) noexcept;
    }
}
