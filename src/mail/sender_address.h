#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The bare address of the first mailbox in a decoded From value ("a@b" from "Name <a@b>" or
// "a@b (Name)"), or empty when there is none that could stand in an mbox "From " line.
std::string SenderAddress(std::string_view from);

} // namespace vantrel
