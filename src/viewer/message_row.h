#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// One message of an open mailbox, as the list shows it. Its place in the mailbox (the head
// of its chain) is known first; the heading once the message has been read.
struct MessageRow {
    uint32_t mailbox = 0; // in the store's order
    uint32_t index = 0; // in the order of the chain heads, as a run numbers it
    uint32_t head = 0; // offset of the chain's first chunk
    uint64_t size = 0;
    bool read = false; // the fields below are known
    bool incomplete = false; // the chain breaks off in the mailbox
    std::optional<int64_t> date; // seconds since the epoch, UTC
    std::string from;
    std::string to;
    std::string cc;
    std::string subject;
    std::string fromName; // the sender as the list names them
    std::string fromKey; // the sender's name as the list sorts it (SortKey)
    std::string subjectKey; // the subject as the list sorts it (SortKey)
    bool headed = true; // a header was found: false for the rest of a message whose start was lost
    bool attachments = false;
};

// The list's columns, in their order.
enum class Column : uint8_t { Date, From, Subject, Size, Incomplete, Attachments };
inline constexpr int kColumnCount = 6;

// True when `a` comes before `b` in `column`, ascending; rows that tie keep the mailbox's order.
bool RowBefore(const MessageRow& a, const MessageRow& b, Column column);

} // namespace vantrel
