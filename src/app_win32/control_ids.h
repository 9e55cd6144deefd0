#pragma once

// The identifiers of the window's controls and resources, shared by the window, its resource
// script and the tools that look controls up from outside (GetDlgItem).
#define VANTREL_SCAN_BUTTON_ID 1
#define VANTREL_STEP_ID 2
#define VANTREL_TIME_ID 3
#define VANTREL_URL_ID 4
#define VANTREL_MAIL_ID 5
#define VANTREL_LOGO_ID 6
#define VANTREL_PROGRESS_ID 7
#define VANTREL_CLOSED_ENVELOPE_ID 8
#define VANTREL_OPEN_ENVELOPE_ID 9
#define VANTREL_CLOSED_ICON 10
#define VANTREL_OPEN_ICON 11
#define VANTREL_LOGO_BITMAP 20
