#pragma once

namespace vantrel {

// A window's place on the screen, in pixels.
struct ScreenBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// `window` made to fit `area`: no larger than it, at least one pixel each way, and moved the
// least that puts it wholly inside.
ScreenBox FitInto(ScreenBox window, ScreenBox area);

} // namespace vantrel
