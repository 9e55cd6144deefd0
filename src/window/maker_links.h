#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The caption without the characters of code 32 and below at either end; the inside stays.
// UTF-8 in and out: no byte of a longer character is 32 or below.
std::string TrimCaption(std::string_view caption);

// What the web link opens: the start page below the address that the label shows.
std::string WebLinkTarget(std::string_view caption);

// What the e-mail link opens: a new message to the address that the label shows.
std::string MailLinkTarget(std::string_view caption);

} // namespace vantrel
