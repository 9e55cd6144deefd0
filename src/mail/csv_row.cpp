#include "mail/csv_row.h"

namespace vantrel {

std::string CsvRow(std::span<const std::string> fields)
{
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row.push_back(',');
        const std::string& field = fields[i];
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
