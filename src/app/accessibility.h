#pragma once

namespace vantrel {

// Gives the window's own controls what a screen reader needs: the window is a window, the
// links are links that can be pressed, the dividers are separators. Once, before the window
// is made; the names of pictures and the bar are set where they are made.
void InstallAccessibility();

} // namespace vantrel
