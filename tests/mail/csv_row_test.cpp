// Index rows in RFC 4180 form, and the header row that names the index's columns.
#include "mail/csv_row.h"
#include "mail/mail_date.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

    // Turns lists of fields into CSV lines with CsvRow and compares the exact bytes, line end
    // included. A field passes three steps whose order shows in the results: control bytes are
    // dropped, an apostrophe is put before a formula, and the outcome is quoted if it needs it.
    // The last test ties the header constant and a full index row to the same column order.
    TEST(CsvRow, QuotesOnlyWhereNeeded)
    {
        // A comma, a quote, a CR or an LF brings on the quotes, even a CR or LF alone; spaces and
        // UTF-8 do not. One empty field gives an empty line, two give a single comma.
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

    struct CellCase {
        std::string name;
        std::string text;
        std::string row;
    };

    void PrintTo(const CellCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class CsvCells : public ::testing::TestWithParam<CellCase> { };

    // What a spreadsheet would run as a formula gets an apostrophe; control bytes go.
    TEST_P(CsvCells, NeverRunAndNeverCarryControlBytes)
    {
        // The second field shows that the cell's treatment leaves the separator and its neighbour
        // alone.
        const std::vector<std::string> fields = { GetParam().text, "x" };
        EXPECT_EQ(CsvRow(fields), GetParam().row + ",x\r\n");
    }

    // The length 13 is given because the text contains a zero byte, where a plain C string would
    // end. The literal is split so that b and d are not read as further hex digits. In
    // DroppedBeforeTheCheck the = comes first only once the 01 byte is gone, and still gets its
    // apostrophe. In LeadingCr the apostrophe stands inside the quotes.
    INSTANTIATE_TEST_SUITE_P(Cells, CsvCells,
        ::testing::Values(CellCase { "Equals", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0" },
            CellCase { "Plus", "+SUM(A1:A9)", "'+SUM(A1:A9)" }, CellCase { "Minus", "-2+3", "'-2+3" },
            CellCase { "At", "@SUM(1)", "'@SUM(1)" }, CellCase { "LeadingTab", "\tx", "'\tx" },
            CellCase { "LeadingCr", "\r=1", "\"'\r=1\"" }, CellCase { "FormulaWithComma", "=A1,B1", "\"'=A1,B1\"" },
            CellCase { "InsideIsHarmless", "a=b+c-d@e", "a=b+c-d@e" },
            CellCase { "ControlBytesDropped",
                std::string("a\x01"
                            "b\x1b[31mc\x7f"
                            "d\0e",
                    13),
                "ab[31mcde" },
            CellCase { "DroppedBeforeTheCheck", "\x01=1", "'=1" },
            CellCase { "LineBreaksKept", "a\tb\r\nc", "\"a\tb\r\nc\"" },
            CellCase { "Utf8Kept", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" }),
        CaseName());

    TEST(CsvRow, IndexHeaderAndRow)
    {
        const std::vector<std::string> columns
            = { "file", "date", "from", "subject", "message_id", "bytes", "outcome" };
        // Fails when the names or the order in kIndexHeaderRow change, so the row below has to be
        // changed with them.
        EXPECT_EQ(CsvRow(columns), kIndexHeaderRow);
        const std::vector<std::string> row = { "2003-05-14 1230 - Re, notes.eml", IsoUtc(1052915400), "\"Ann\" <ann@x>",
            "Re, notes", "<1@x>", "1234", "complete" };
        EXPECT_EQ(CsvRow(row),
            "\"2003-05-14 1230 - Re, notes.eml\",2003-05-14T12:30:00Z,\"\"\"Ann\"\" <ann@x>\","
            "\"Re, notes\",<1@x>,1234,complete\r\n");
    }

} // namespace
} // namespace vantrel::testing
