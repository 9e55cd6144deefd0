/*
 * Fits a window's rectangle into a screen area, size first and then position.
 */
#include "viewer/window_fit.h"

#include <algorithm>

namespace vantrel {

ScreenBox FitInto(ScreenBox window, ScreenBox area)
{
    area.width = std::max(area.width, 1);
    area.height = std::max(area.height, 1);
    ScreenBox fitted;
    fitted.width = std::clamp(window.width, 1, area.width);
    fitted.height = std::clamp(window.height, 1, area.height);
    // The size fits already, so the bounds cannot cross. Width 800 at 500, in 1000 pixels from 0,
    // moves to 200.
    fitted.left = std::clamp(window.left, area.left, area.left + area.width - fitted.width);
    fitted.top = std::clamp(window.top, area.top, area.top + area.height - fitted.height);
    return fitted;
}

} // namespace vantrel
