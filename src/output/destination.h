#pragma once

#include "engine/message_sink.h"
#include "engine/run_observer.h"
#include "output/attachment_writer.h"
#include "output/earlier_removal.h"
#include "output/index_file.h"
#include "output/message_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// What a run does with what an earlier run, or the user, left where it writes. Under every
// rule a run removes only a file that a record of ours lists, under a name its own form gives,
// whose identity is the one recorded.
enum class EarlierRule : uint8_t {
    Refuse, // a record, or a file under a name this run writes, refuses the run
    RemoveFirst, // the earlier run's files go before the first message (--overwrite)
    ReplaceInPlace, // a name written again is replaced; the earlier run's others go at the end
    AddTo, // nothing is replaced or removed: a taken name moves on to the next free one
};

// Why a destination refused a run or could not finish it; the front ends word it.
enum class DestinationFault : uint8_t {
    None,
    NotOffered, // this form is not offered on this system
    FolderUnusable, // the folder could not be made, or something else stands under its name
    RecordInTheWay, // under the record's name stands what is not a record of ours
    RecordUnreadable, // a file under the record's name that cannot be read as one
    EarlierRun, // the record of an earlier run is there, and the rule refuses it
    NamesTaken, // files named as this run names its messages are there, and the rule refuses them
    UsersFile, // a file not of ours stands under a fixed name that this run writes
    MailboxInside, // the mailbox itself stands under a name that this run writes
    RemovalFailed, // a file of an earlier run could not be removed
    WriteFailed, // a file written whole at the end (an mbox, an index, the record) could not be
    AccountFailed, // a server account could not be used; `name` says why, in words
    OthersFile, // a file not of ours stands under the one name this run writes: never replaced
    Unfinished, // a file written whole at the end was not, as the run stopped or a write failed
};

struct DestinationProblem {
    DestinationFault fault = DestinationFault::None;
    std::string name; // the file or folder concerned, as the destination shows it
    FileError error = FileError::None;

    explicit operator bool() const { return fault != DestinationFault::None; }
};

// One mailbox of a run, as a destination takes it; a store hands several to one destination.
struct MailboxEntry {
    std::string path; // the mailbox file
    std::string stem; // its name without extension, safe as a file name and unique in the run
    std::string place; // its folder inside the store, '/' between steps; empty at the top
    std::string recorded; // as the record names it, an absolute path; empty: `path`

    const std::string& Recorded() const { return recorded.empty() ? path : recorded; }
};

// What a mailbox left in a destination, for the front ends to tell.
struct DestinationNotes {
    std::string where; // where it went, as a person finds it: a folder, a file, an account
    std::vector<std::string> written; // its files or messages, as the destination names them
    std::vector<std::string> cut; // those that a failed write left cut; the record lists them so
    std::vector<std::string> notSent; // messages that did not reach an account, each "name: why"
    std::vector<std::string> leftOut; // messages left out as asked (cut by a broken chain)
    uint32_t alreadyThere = 0; // of `written`: found on the server from an earlier run
    std::vector<KeptFile> kept; // what an earlier run's record lists that stayed, and why
    uint32_t timesNotSet = 0; // files that keep the run's time: theirs could not be set
    std::vector<IndexRow> indexRows; // one a message, when an index was asked for
    std::vector<SavedAttachments> attachments; // when attachments were asked for
    std::vector<AttachmentFailure> attachmentFailures;
    std::vector<std::string> attachmentsLimited; // message files whose attachments were not all read
};

// Where the messages of a run go: a folder of files, one file, or a server's account. A job
// takes it through its steps in this order: Check and Prepare once per mailbox (Check before
// the mailbox is opened, Prepare once it is and before its first message), Sink and
// MessageEnded for each message, EndMailbox, Finish; and Close once no mailbox follows.
class IDestination {
public:
    virtual ~IDestination() = default;

    // What stands in the way of writing `mailbox` under `rule`, seen without writing anything.
    virtual DestinationProblem Check(const MailboxEntry& mailbox, EarlierRule rule) = 0;
    // Makes what is missing and deals with an earlier run as `rule` says.
    virtual DestinationProblem Prepare(const MailboxEntry& mailbox, EarlierRule rule) = 0;
    // Where the current mailbox's messages go.
    virtual MessageSink& Sink() = 0;
    // Notes a message that has just ended; what the writer knows of it, or null.
    virtual const MessageRecord* MessageEnded(const MessageReport& message) = 0;
    // Closes what holds the current mailbox (an mbox, an index, a server folder); `whole` when
    // its run went to the end, neither stopped nor cut by a failure.
    virtual DestinationProblem EndMailbox(bool whole) = 0;
    // Records the run so far, whole or not at all; may be called after each mailbox.
    virtual DestinationProblem Finish() = 0;
    // Completes what stays open across the mailboxes of a run (one .pst) once no mailbox
    // follows, and records it; a destination that writes as it goes has nothing left to do.
    virtual DestinationProblem Close() { return {}; }

    // What the current mailbox left, from its EndMailbox on.
    virtual const DestinationNotes& Notes() const = 0;
};

} // namespace vantrel
