// The sender's address for the mbox "From " line, from the forms a From field takes.
#include "mail/sender_address.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Gives SenderAddress raw From values and compares the single address it returns: the first
    // one in the field, without display name, comment or route, or an empty string where no usable
    // address is found.
    TEST(SenderAddress, FromFieldForms)
    {
        // Brackets inside quotes do not count, so the row with fake@z yields real@x. A quoted
        // local part with a space and an unclosed bracket both yield nothing.
        const std::pair<const char*, const char*> rows[] = {
            { "Ann <ann@example.org>", "ann@example.org" },
            { "ann@example.org", "ann@example.org" },
            { "  ann@example.org (Ann (the first))", "ann@example.org" },
            { "\"Smith, John\" <j@x>", "j@x" },
            { "Smith, John <j@x>", "j@x" },
            { "A <a@x>, B <b@y>", "a@x" },
            { "a@x, b@y", "a@x" },
            { "\"a <fake@z>\" <real@x>", "real@x" },
            { "<@relay.example:j@x>", "j@x" },
            { "J\xC3\xB6rg <j\xC3\xB6rg@x>", "j\xC3\xB6rg@x" },
            { "undisclosed-recipients:;", "" },
            { "\"john smith\"@x", "" },
            { "John Smith", "" },
            { "<>", "" },
            { "", "" },
            { "Ann <ann@example.org", "" },
        };
        for (const auto& [from, address] : rows) {
            SCOPED_TRACE(from);
            EXPECT_EQ(SenderAddress(from), address);
        }
    }

} // namespace
} // namespace vantrel::testing
