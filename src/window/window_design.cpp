/*
 * Formats the clock and the scanning line: 3661 ticks give 01:01:01, and 86400 wrap to 00:00:00.
 */
#include "window/window_design.h"

#include <cstdio>

namespace vantrel {

std::string ClockText(int ticks)
{
    const auto t = static_cast<unsigned>(ticks);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 3600 % 24, t / 60 % 60, t % 60);
    return text;
}

std::string ScanningText(const std::string& path)
{
    return "Scanning " + path + " ...";
}

} // namespace vantrel
