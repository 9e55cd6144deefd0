#pragma once

#include <string>
#include <windows.h>

namespace vantrel {

// What a screen reader says for a control that shows no text of its own, and what it is. The
// names are annotations that the system's accessibility layer hands out in the control's stead.
enum class ReaderRole { Unchanged, Link, Picture };

void AnnounceAs(HWND control, const std::string& name, ReaderRole role = ReaderRole::Unchanged);

// A description read after the name, such as what a clock counts.
void DescribeAs(HWND control, const std::string& description);

// Gives the annotations back; before COM is closed.
void ReleaseAnnouncements();

} // namespace vantrel
