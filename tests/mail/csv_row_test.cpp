// Index rows in RFC 4180 form, and the header row that names the index's columns.
#include "mail/csv_row.h"
#include "mail/mail_date.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

    TEST(CsvRow, QuotesOnlyWhereNeeded)
    {
        const std::pair<std::vector<std::string>, std::string> rows[] = {
            { { "a", "b" }, "a,b\r\n" },
            { { "" }, "\r\n" },
            { { "", "" }, ",\r\n" },
            { { "a,b" }, "\"a,b\"\r\n" },
            { { "say \"hi\"" }, "\"say \"\"hi\"\"\"\r\n" },
            { { "two\r\nlines", "cr\r", "lf\n" }, "\"two\r\nlines\",\"cr\r\",\"lf\n\"\r\n" },
            { { " spaced ", "caf\xC3\xA9" }, " spaced ,caf\xC3\xA9\r\n" },
            { { "\"" }, "\"\"\"\"\r\n" },
        };
        for (const auto& [fields, row] : rows) {
            SCOPED_TRACE(row);
            EXPECT_EQ(CsvRow(fields), row);
        }
    }

    TEST(CsvRow, IndexHeaderAndRow)
    {
        const std::vector<std::string> columns
            = { "file", "date", "from", "subject", "message_id", "bytes", "outcome" };
        EXPECT_EQ(CsvRow(columns), kIndexHeaderRow);
        const std::vector<std::string> row = { "2003-05-14 1230 - Re, notes.eml", IsoUtc(1052915400), "\"Ann\" <ann@x>",
            "Re, notes", "<1@x>", "1234", "complete" };
        EXPECT_EQ(CsvRow(row),
            "\"2003-05-14 1230 - Re, notes.eml\",2003-05-14T12:30:00Z,\"\"\"Ann\"\" <ann@x>\","
            "\"Re, notes\",<1@x>,1234,complete\r\n");
    }

} // namespace
} // namespace vantrel::testing
