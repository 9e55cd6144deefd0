#include "viewer/message_row.h"

#include <algorithm>
#include <tuple>

namespace vantrel {
namespace {

    int CompareText(const std::string& a, const std::string& b)
    {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i) {
            int x = lower(static_cast<unsigned char>(a[i]));
            int y = lower(static_cast<unsigned char>(b[i]));
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    // Unknown dates come last, as rows not read yet do.
    int CompareDate(const MessageRow& a, const MessageRow& b)
    {
        if (a.date.has_value() != b.date.has_value()) {
            return a.date.has_value() ? -1 : 1;
        }
        return !a.date || *a.date == *b.date ? 0 : (*a.date < *b.date ? -1 : 1);
    }

    int Compare(const MessageRow& a, const MessageRow& b, Column column)
    {
        switch (column) {
        case Column::Date:
            return CompareDate(a, b);
        case Column::From:
            return CompareText(a.from, b.from);
        case Column::Subject:
            return CompareText(a.subject, b.subject);
        case Column::Size:
            return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
        case Column::Incomplete:
            return a.incomplete == b.incomplete ? 0 : (a.incomplete ? -1 : 1);
        case Column::Attachments:
            return a.attachments == b.attachments ? 0 : (a.attachments ? -1 : 1);
        }
        return 0;
    }

} // namespace

bool RowBefore(const MessageRow& a, const MessageRow& b, Column column)
{
    int order = Compare(a, b, column);
    if (order != 0) {
        return order < 0;
    }
    return std::tie(a.mailbox, a.index) < std::tie(b.mailbox, b.index);
}

} // namespace vantrel
