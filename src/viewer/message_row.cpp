/*
 * Orders the rows of the list by one column, and by their place in the mailboxes where that column
 * ties. Compare gives a negative, zero or positive result, which RowBefore turns into the yes or
 * no that a sort asks for.
 */
#include "viewer/message_row.h"

#include <algorithm>
#include <tuple>

namespace vantrel {
namespace {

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
            return a.fromKey.compare(b.fromKey);
        case Column::Subject:
            return a.subjectKey.compare(b.subjectKey);
        case Column::Size:
            return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
        case Column::Incomplete:
            // Incomplete rows come first in ascending order, as do those with attachments below.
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
    // Rows that differ in mailbox or index never tie, so their order does not depend on the
    // sorting algorithm.
    return std::tie(a.mailbox, a.index) < std::tie(b.mailbox, b.index);
}

} // namespace vantrel
