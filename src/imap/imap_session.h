#pragma once

#include "imap/imap_transport.h"
#include "imap/response_reader.h"

#include <set>
#include <vector>

namespace vantrel {

// What SELECT tells of a folder.
struct SelectedFolder {
    uint64_t uidValidity = 0;
    uint64_t exists = 0;
    std::vector<std::string> permanentFlags;
};

// Our IMAP commands over a logged-in connection, one at a time; answers are values.
class ImapSession {
public:
    explicit ImapSession(IImapTransport& transport);

    ImapError Capability();
    bool Has(const std::string& capability) const { return capabilities_.count(capability) != 0; }

    // ENABLE UTF8=ACCEPT where announced; afterwards folder names go as UTF-8.
    ImapError EnableUtf8();
    bool Utf8() const { return utf8_; }

    // The hierarchy delimiter ("" where the server has none).
    ImapError Delimiter(std::string* delimiter);
    // Whether the folder (its name as sent) can be selected.
    ImapError Exists(const std::string& folder, bool* exists);
    // Makes the folder; one that is there already is not an error.
    ImapError Create(const std::string& folder);
    ImapError Select(const std::string& folder, SelectedFolder* selected);
    // UID SEARCH with the criteria as written; the UIDs found.
    ImapError Search(const std::string& criteria, std::vector<uint64_t>* uids);
    // The header blocks of these messages, by UID, as the server keeps them; read, not marked seen.
    ImapError FetchHeaders(const std::vector<uint64_t>& uids, std::vector<std::pair<uint64_t, std::string>>* headers);
    void Logout();

    // The folder's name as a command argument: UTF-8 or modified UTF-7, quoted.
    std::optional<std::string> FolderArgument(const std::string& utf8Name) const;

    // For the append pipeline: sends a command's bytes and reads answers.
    std::string NextTag();
    ImapError SendBytes(std::string_view bytes);
    ImapError ReadResponse(ImapResponse* response);

    // Sends one command and reads until its tagged answer; the untagged ones are kept.
    ImapError Command(const std::string& line, std::vector<ImapResponse>* untagged, ImapResponse* tagged);

private:
    ImapError Simple(const std::string& line, std::vector<ImapResponse>* untagged);

    IImapTransport& transport_;
    ResponseReader reader_;
    std::string incoming_;
    uint64_t tagNumber_ = 0;
    std::set<std::string> capabilities_;
    bool utf8_ = false;
};

// A NO or BAD as a Server error with the server's words.
ImapError ServerRefusal(const std::string& what, const ImapResponse& tagged);

} // namespace vantrel
