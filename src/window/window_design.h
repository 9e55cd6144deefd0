#pragma once

#include <string>

namespace vantrel {

// What the window shows, whatever draws it: its texts, and the places of its controls in
// pixels at 96 dpi, relative to the parent's client area. Labels size themselves to their text.
namespace design {

    inline constexpr const char* kCaption = "Vantrel 1.1";
    inline constexpr const char* kWebAddress = "https://vantrel.example";
    inline constexpr const char* kMailAddress = "rescue@vantrel.example";
    inline constexpr const char* kNoticeFirst = "Vantrel mailbox rescue";
    inline constexpr const char* kNoticeSecond = "for Outlook Express .dbx files";
    inline constexpr const char* kAuthorLine = "Made by the Vantrel project";
    inline constexpr const char* kWebWord = "web:";
    inline constexpr const char* kMailWord = "mail:";
    inline constexpr const char* kSelectAFile = "Select a file...";
    inline constexpr const char* kClockAtStart = "00:00:00";
    inline constexpr const char* kScanCaption = "&Scan";
    inline constexpr const char* kExitCaption = "E&xit";

    // Names for screen readers, where a control shows no text of its own.
    inline constexpr const char* kClosedEnvelopeName = "Closed envelope";
    inline constexpr const char* kOpenEnvelopeName = "Open envelope: the messages are being written";
    inline constexpr const char* kLogoName = "Vantrel logo: opens the web site";
    inline constexpr const char* kProgressName = "Progress of the current phase";
    inline constexpr const char* kClockDescription = "Time since the scan began";

    struct Place {
        int left;
        int top;
        int width;
        int height;
    };

    inline constexpr int kClientWidth = 452;
    inline constexpr int kClientHeight = 273;
    inline constexpr Place kHeader { 0, 0, 452, 48 }; // Panel1
    inline constexpr Place kHeaderLine { 0, 48, 452, 4 }; // Bevel1
    inline constexpr Place kBottomLine { 8, 224, 436, 9 }; // Bevel2
    inline constexpr Place kEnvelope { 8, 8, 32, 32 }; // Icon1, Icon2 in Panel1
    inline constexpr Place kNoticeFirstAt { 48, 8, 149, 16 }; // Label1 in Panel1
    inline constexpr Place kNoticeSecondAt { 48, 24, 86, 13 }; // Label2 in Panel1
    inline constexpr Place kAuthorAt { 160, 136, 97, 13 }; // Label5
    inline constexpr Place kWebWordAt { 160, 150, 23, 13 }; // Label4
    inline constexpr Place kMailWordAt { 160, 164, 21, 13 }; // Label3
    inline constexpr Place kWebLinkAt { 186, 150, 105, 14 }; // url
    inline constexpr Place kMailLinkAt { 186, 164, 69, 13 }; // mail
    inline constexpr Place kStepAt { 40, 96, 64, 13 }; // Step
    inline constexpr Place kProgressAt { 40, 112, 372, 16 }; // Progress
    inline constexpr Place kClockAt { 8, 238, 42, 13 }; // Time
    inline constexpr Place kScanButtonAt { 368, 238, 75, 25 }; // ScanButton
    inline constexpr Place kLogoFrame { 38, 134, 118, 51 }; // Panel2
    inline constexpr Place kLogoAt { 2, 2, 114, 47 }; // Image2 in Panel2

    // Font heights in pixels: the window font ("MS Sans Serif" 8 pt) and the first notice line
    // ("Arial" 10 pt, bold).
    inline constexpr int kWindowFontPixels = 11;
    inline constexpr int kNoticeFontPixels = 13;

    inline constexpr int kClockIntervalMilliseconds = 1000;

} // namespace design

// The clock's text after `ticks` handled ticks: hours, minutes and seconds, wrapping at 24 hours.
std::string ClockText(int ticks);

// The status line of the busy window: "Scanning %s ..." with the mailbox's full path.
std::string ScanningText(const std::string& path);

} // namespace vantrel
