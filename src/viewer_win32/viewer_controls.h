#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace vantrel {

// The dots per inch of the monitor that `window` is on; 96 where the system cannot tell.
UINT DpiOf(HWND window);

// `value` in pixels at 96 dots per inch, at `dpi`.
int Scaled(int value, UINT dpi);

// The system's message font at `dpi`; the caller deletes it.
HFONT MakeUiFont(UINT dpi);

// Sets `font` on every control under `parent`, however deep.
void SetFontAll(HWND parent, HFONT font);

// A visible child control at no place yet; the layout places it.
HWND MakeControl(HWND parent, const wchar_t* kind, DWORD style, int id, DWORD extendedStyle = 0);

// UTF-8 text with its line ends made CR LF, as a multiline edit shows them.
std::wstring EditText(const std::string& text);

// Bytes shown one character each (Latin-1), line ends made CR LF and NULs made spaces.
std::wstring ByteText(std::string_view bytes);

// True when the control itself is shown, whether or not its window is yet.
bool MarkedVisible(HWND control);

// The control's text in UTF-8.
std::string TextOf(HWND control);

void SetText(HWND control, const std::string& text);

} // namespace vantrel
