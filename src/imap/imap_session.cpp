/*
 * Runs IMAP commands one at a time over a transport and turns their answers into plain values.
 * Each named command goes through Command, directly or by way of Simple, which tags the line,
 * sends it and reads until that tag comes back. Sending and receiving both append to incoming_,
 * which ReadResponse hands to reader_, so an answer that arrives during a send is not lost.
 * Capability must run before EnableUtf8, which looks at the stored set, and EnableUtf8 before
 * FolderArgument, whose encoding depends on utf8_.
 */
#include "imap/imap_session.h"

#include "imap/imap_command.h"
#include "imap/mutf7.h"

#include <algorithm>

namespace vantrel {
namespace {

    std::string Upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
            [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return text;
    }

    // Both sides are folded, since IMAP flags and capability names do not depend on case.
    bool HasFlag(const std::vector<std::string>& flags, const char* flag)
    {
        return std::any_of(flags.begin(), flags.end(), [&](const std::string& f) { return Upper(f) == Upper(flag); });
    }

} // namespace

ImapError ServerRefusal(const std::string& what, const ImapResponse& tagged)
{
    // Keeps the code's name in front of the text but not its arguments, as in "[TRYCREATE] no such
    // folder".
    std::string words = tagged.code.empty() ? tagged.text : "[" + tagged.code + "] " + tagged.text;
    return MakeImapError(ImapErrorKind::Server, what, words);
}

ImapSession::ImapSession(IImapTransport& transport)
    : transport_(transport)
{
}

std::string ImapSession::NextTag()
{
    // The first tag is "v1". The counter is never set back, so a tag names one command for the
    // whole session, whether Command or the append pipeline asked for it.
    return "v" + std::to_string(++tagNumber_);
}

ImapError ImapSession::SendBytes(std::string_view bytes)
{
    return transport_.Send(bytes, &incoming_);
}

ImapError ImapSession::ReadResponse(ImapResponse* response)
{
    for (;;) {
        // Fed before asking for a response, because bytes may have come in during the last send;
        // waiting in Receive first could block on an answer already here.
        if (!incoming_.empty()) {
            reader_.Feed(incoming_);
            incoming_.clear();
        }
        ImapError error;
        // Nothing and no error means the response is still incomplete, so more bytes are awaited.
        // When several responses arrive together, each call returns one and receives nothing until
        // they run out.
        if (auto next = reader_.Next(&error)) {
            *response = std::move(*next);
            return {};
        }
        if (error)
            return error;
        if (ImapError receiveError = transport_.Receive(&incoming_))
            return receiveError;
    }
}

ImapError ImapSession::Command(const std::string& line, std::vector<ImapResponse>* untagged, ImapResponse* tagged)
{
    const std::string tag = NextTag();
    if (ImapError error = SendBytes(tag + " " + line + "\r\n"))
        return error;
    // A server may say BYE with its reason just before it closes. The words are kept so that the
    // Dropped error that follows can tell why.
    std::string farewell;
    for (;;) {
        ImapResponse response;
        if (ImapError error = ReadResponse(&response)) {
            if (error.kind == ImapErrorKind::Dropped && !farewell.empty())
                error.serverText = farewell;
            return error;
        }
        // Only this command's own tag ends the wait. A continuation or an answer with another tag
        // is read and passed over.
        if (response.kind == ResponseKind::Tagged && response.tag == tag) {
            *tagged = std::move(response);
            return {};
        }
        if (response.status == ResponseStatus::Bye)
            farewell = response.text;
        if (response.kind == ResponseKind::Untagged && untagged != nullptr)
            untagged->push_back(std::move(response));
    }
}

ImapError ImapSession::Simple(const std::string& line, std::vector<ImapResponse>* untagged)
{
    ImapResponse tagged;
    if (ImapError error = Command(line, untagged, &tagged))
        return error;
    // Names only the line's first word, so folder names and criteria stay out of the error's text.
    if (tagged.status != ResponseStatus::Ok)
        return ServerRefusal("the server refused " + line.substr(0, line.find(' ')), tagged);
    return {};
}

ImapError ImapSession::Capability()
{
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("CAPABILITY", &untagged))
        return error;
    // Cleared only after the command succeeded, so a failure leaves the earlier set in place.
    // Words are stored in upper case, and Has must be asked in upper case as well.
    capabilities_.clear();
    for (const ImapResponse& response : untagged) {
        if (response.name == "CAPABILITY") {
            for (const std::string& word : response.words)
                capabilities_.insert(Upper(word));
        }
    }
    return {};
}

ImapError ImapSession::EnableUtf8()
{
    // A server without the extension is no error: utf8_ stays false and folder names go as
    // modified UTF-7.
    if (!Has("UTF8=ACCEPT") || !Has("ENABLE"))
        return {};
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("ENABLE UTF8=ACCEPT", &untagged))
        return error;
    // OK alone does not prove that the extension is on; the server has to list it in ENABLED.
    for (const ImapResponse& response : untagged) {
        if (response.name == "ENABLED" && HasFlag(response.words, "UTF8=ACCEPT"))
            utf8_ = true;
    }
    return {};
}

std::optional<std::string> ImapSession::FolderArgument(const std::string& utf8Name) const
{
    if (utf8_)
        return QuotedString(utf8Name, true);
    const auto encoded = EncodeModifiedUtf7(utf8Name);
    // Modified UTF-7 is pure ASCII, so the quoted string needs no eight-bit permission here.
    return encoded ? QuotedString(*encoded, false) : std::nullopt;
}

ImapError ImapSession::Delimiter(std::string* delimiter)
{
    std::vector<ImapResponse> untagged;
    // LIST with an empty mailbox name asks for the delimiter alone. Without a LIST line in the
    // answer, *delimiter keeps the caller's value.
    if (ImapError error = Simple("LIST \"\" \"\"", &untagged))
        return error;
    for (const ImapResponse& response : untagged) {
        if (response.name == "LIST")
            *delimiter = response.delimiter;
    }
    return {};
}

ImapError ImapSession::Exists(const std::string& folder, bool* exists)
{
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("LIST \"\" " + folder, &untagged))
        return error;
    *exists = false;
    for (const ImapResponse& response : untagged) {
        // A \Noselect name is just a level above other folders; SELECT would fail on it.
        if (response.name == "LIST" && !HasFlag(response.listFlags, "\\Noselect")
            && !HasFlag(response.listFlags, "\\NonExistent"))
            *exists = true;
    }
    return {};
}

ImapError ImapSession::Create(const std::string& folder)
{
    ImapResponse tagged;
    if (ImapError error = Command("CREATE " + folder, nullptr, &tagged))
        return error;
    // ALREADYEXISTS comes with a NO, yet the folder is there, which is all the caller needs. This
    // covers a folder that someone else made after Exists looked.
    if (tagged.status == ResponseStatus::Ok || tagged.code == "ALREADYEXISTS")
        return {};
    return ServerRefusal("the server did not make the folder", tagged);
}

ImapError ImapSession::Select(const std::string& folder, SelectedFolder* selected)
{
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("SELECT " + folder, &untagged))
        return error;
    *selected = {};
    for (ImapResponse& response : untagged) {
        // The bracketed codes come on untagged OK lines, the count on "* 12 EXISTS". A UIDVALIDITY
        // that is absent or not a number leaves 0.
        if (response.code == "UIDVALIDITY" && !response.codeArgs.empty())
            selected->uidValidity = ParseNumber(response.codeArgs[0]).value_or(0);
        else if (response.code == "PERMANENTFLAGS")
            selected->permanentFlags = std::move(response.codeArgs);
        else if (response.name == "EXISTS")
            selected->exists = response.number;
    }
    return {};
}

ImapError ImapSession::Search(const std::string& criteria, std::vector<uint64_t>* uids)
{
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("UID SEARCH " + criteria, &untagged))
        return error;
    uids->clear();
    for (const ImapResponse& response : untagged) {
        // The UIDs of several SEARCH lines are joined, and words that are not numbers are left
        // out. No SEARCH line at all gives an empty list.
        for (const std::string& word : response.name == "SEARCH" ? response.words : std::vector<std::string>()) {
            if (const auto uid = ParseNumber(word))
                uids->push_back(*uid);
        }
    }
    return {};
}

ImapError ImapSession::FetchHeaders(
    const std::vector<uint64_t>& uids, std::vector<std::pair<uint64_t, std::string>>* headers)
{
    headers->clear();
    // A UID set cannot be empty in IMAP, so no command is sent.
    if (uids.empty())
        return {};
    std::string set;
    // UIDs 4, 9 and 12 become "4,9,12".
    for (const uint64_t uid : uids)
        set += (set.empty() ? "" : ",") + std::to_string(uid);
    std::vector<ImapResponse> untagged;
    if (ImapError error = Simple("UID FETCH " + set + " (UID BODY.PEEK[HEADER])", &untagged))
        return error;
    for (const ImapResponse& response : untagged) {
        if (response.name != "FETCH")
            continue;
        std::optional<uint64_t> uid;
        const std::string* header = nullptr;
        for (const auto& [name, value] : response.fetched) {
            if (name == "UID")
                uid = ParseNumber(value);
            else if (name == "BODY[HEADER]")
                header = &value;
        }
        // The two items may come in either order. A FETCH that the server sent of its own accord,
        // with flags only, lacks the header and is passed over.
        if (uid && header)
            headers->emplace_back(*uid, *header);
    }
    return {};
}

void ImapSession::Logout()
{
    // The outcome is dropped: the session is over whether or not the server answers.
    ImapResponse tagged;
    (void)Command("LOGOUT", nullptr, &tagged);
}

} // namespace vantrel
