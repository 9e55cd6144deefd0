#pragma once

#include "mail/file_names.h"
#include "mail/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantrel::testing {

// Fails the current test unless `name` (without its extension) is fit for a file on Linux,
// Windows and macOS, within our length limit.
inline void ExpectSafeName(std::string_view name)
{
    SCOPED_TRACE(::testing::PrintToString(std::string(name)));
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), kMaxNameBytes);
    EXPECT_TRUE(IsValidUtf8(name));
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte);
        EXPECT_EQ(std::string_view("/\\<>:\"|?*").find(c), std::string_view::npos) << "character " << c;
    }
    if (name.empty())
        return;
    EXPECT_NE(name.front(), '.');
    EXPECT_NE(name.back(), '.');
    EXPECT_NE(name.back(), ' ');
    EXPECT_FALSE(IsReservedDeviceName(name));
}

} // namespace vantrel::testing
