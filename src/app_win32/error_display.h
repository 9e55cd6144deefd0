#pragma once

#include <string>

namespace vantrel {

// A message box captioned with the application's title, "Vantrel 1.1", with the error icon.
void ShowError(const std::string& message);

} // namespace vantrel
