#include "mail/csv_row.h"

namespace vantrel {
namespace {

    // Control bytes show as garbage or break a spreadsheet's import; TAB, CR and LF are text
    // that a quoted cell carries.
    bool IsDroppedControl(char c)
    {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
    }

    // A spreadsheet runs a cell that begins with one of these as a formula.
    bool StartsLikeFormula(const std::string& cell)
    {
        return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
    }

} // namespace

std::string CsvCell(const std::string& text)
{
    std::string cell;
    cell.reserve(text.size() + 1);
    for (char c : text) {
        if (!IsDroppedControl(c)) {
            cell.push_back(c);
        }
    }
    if (StartsLikeFormula(cell)) {
        cell.insert(cell.begin(), '\'');
    }
    return cell;
}

std::string CsvRow(std::span<const std::string> fields)
{
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row.push_back(',');
        const std::string field = CsvCell(fields[i]);
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            row.append(field);
            continue;
        }
        row.push_back('"');
        for (char c : field) {
            if (c == '"')
                row.push_back('"');
            row.push_back(c);
        }
        row.push_back('"');
    }
    row.append("\r\n");
    return row;
}

} // namespace vantrel
