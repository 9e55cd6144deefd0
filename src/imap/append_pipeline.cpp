/*
 * Sends messages as IMAP APPEND commands and pairs each tagged reply with its message. Run picks
 * for each item between sending head and bytes in one go and waiting for the server's leave first.
 * Both ways enter the tag in inFlight_, and Answer takes it out again when the reply arrives, in
 * whatever order replies come. A failed send or read ends the run, and items without a reply by
 * then keep answered as false.
 */
#include "imap/append_pipeline.h"

#include "imap/imap_command.h"

namespace vantrel {
namespace {

    constexpr size_t kSmallLiteral = 4096; // what LITERAL- takes without waiting

} // namespace

AppendPipeline::AppendPipeline(ImapSession& session, std::string folderArgument, bool keywords, size_t window)
    : session_(session)
    , folder_(std::move(folderArgument))
    , keywords_(keywords)
    , window_(window == 0 ? 1 : window)
{
}

// For a seen message of 310 bytes without a date this gives "APPEND folder (\Seen) {310+}" when
// waitless, and "{310}" otherwise.
std::string AppendPipeline::Head(const AppendItem& item, bool waitless) const
{
    std::string flags;
    if (item.seen)
        flags = "\\Seen";
    if (item.incomplete && keywords_)
        flags += flags.empty() ? "$Incomplete" : " $Incomplete";
    std::string head = "APPEND " + folder_;
    if (!flags.empty())
        head += " (" + flags + ")";
    if (item.date) {
        if (const auto date = InternalDate(*item.date))
            head += " " + *date;
    }
    // The count must equal the bytes sent after it exactly, as the server finds the end of the
    // message by it alone.
    return head + " {" + std::to_string(item.bytes.size()) + (waitless ? "+}\r\n" : "}\r\n");
}

void AppendPipeline::Answer(const ImapResponse& tagged)
{
    const auto found = inFlight_.find(tagged.tag);
    if (found == inFlight_.end())
        return;
    // The index is read before the erase, which makes the iterator invalid.
    AppendAnswer& answer = (*answers_)[found->second];
    inFlight_.erase(found);
    answer.answered = true;
    answer.stored = tagged.status == ResponseStatus::Ok;
    // The APPENDUID code carries the folder's UIDVALIDITY, then the new message's UID; a part that
    // cannot be read as a number becomes 0.
    if (answer.stored && tagged.code == "APPENDUID" && tagged.codeArgs.size() == 2) {
        answer.uidValidity = ParseNumber(tagged.codeArgs[0]).value_or(0);
        answer.uid = ParseNumber(tagged.codeArgs[1]).value_or(0);
    }
    if (!answer.stored)
        answer.serverText = tagged.code.empty() ? tagged.text : "[" + tagged.code + "] " + tagged.text;
}

ImapError AppendPipeline::ReadOne()
{
    ImapResponse response;
    if (ImapError error = session_.ReadResponse(&response))
        return error;
    // Untagged lines and continuations are read and dropped here, as they settle no item.
    if (response.kind == ResponseKind::Tagged)
        Answer(response);
    return {};
}

ImapError AppendPipeline::SendWaitless(const AppendItem& item, size_t index)
{
    const std::string tag = session_.NextTag();
    inFlight_[tag] = index;
    if (ImapError error = session_.SendBytes(tag + " " + Head(item, true)))
        return error;
    if (ImapError error = session_.SendBytes(item.bytes))
        return error;
    // This line end closes the command and is not part of the counted message.
    return session_.SendBytes("\r\n");
}

ImapError AppendPipeline::SendWaiting(const AppendItem& item, size_t index)
{
    const std::string tag = session_.NextTag();
    inFlight_[tag] = index;
    if (ImapError error = session_.SendBytes(tag + " " + Head(item, false)))
        return error;
    for (;;) {
        ImapResponse response;
        if (ImapError error = session_.ReadResponse(&response))
            return error;
        if (response.kind == ResponseKind::Tagged) {
            Answer(response); // refused before the message was sent
            return {};
        }
        if (response.kind == ResponseKind::Continuation)
            break;
    }
    if (ImapError error = session_.SendBytes(item.bytes))
        return error;
    if (ImapError error = session_.SendBytes("\r\n"))
        return error;
    // Replies to other commands that arrive meanwhile are recorded too.
    while (inFlight_.count(tag) != 0) {
        if (ImapError error = ReadOne())
            return error;
    }
    return {};
}

ImapError AppendPipeline::Run(std::span<const AppendItem> items, std::vector<AppendAnswer>* answers)
{
    // Sized before anything is sent, so answers match items by index even when the run breaks off
    // early.
    answers->assign(items.size(), AppendAnswer {});
    answers_ = answers;
    inFlight_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        // Under LITERAL- the choice falls per item: 4096 bytes go waitless, 4097 must wait.
        const bool waitless
            = session_.Has("LITERAL+") || (session_.Has("LITERAL-") && items[i].bytes.size() <= kSmallLiteral);
        while (inFlight_.size() >= window_) {
            if (ImapError error = ReadOne())
                return error;
        }
        ImapError error = waitless ? SendWaitless(items[i], i) : SendWaiting(items[i], i);
        if (error)
            return error;
    }
    while (!inFlight_.empty()) {
        if (ImapError error = ReadOne())
            return error;
    }
    return {};
}

} // namespace vantrel
