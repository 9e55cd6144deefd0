/*
 * Turns the account options of the command line into an upload destination, and the notes of a
 * finished upload into report lines and JSON. The label, the check and the destination each parse
 * the address again through AccountOf, so all of them see the same user. The login is not read
 * while the destination is built: a callback handed to it calls ReadLogin later. TellUpload comes
 * last and works from the notes that the destination gathered.
 */
#include "cli/account_run.h"

#include "cli/console.h"
#include "cli/run_report.h"
#include "engine/file_api.h"
#include "front/recovery_job.h"
#include "imap/state_folder.h"
#include "output/imap_destination.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel {
namespace {

    constexpr const char* kPasswordVariable = "VANTREL_IMAP_PASSWORD";

    // The first line of `path`, without its line end; a reason in words when there is none. Read
    // through the file layer, so that a name in any script opens on every system.
    std::string FirstLine(const std::string& path, const char* what, std::string* line)
    {
        constexpr uint32_t kMostRead = 64 * 1024;
        FileApi& files = PlatformFiles();
        uint64_t size = 0;
        FileError error = FileError::None;
        const FileHandle file = files.OpenShared(path, &size, &error);
        if (file == kInvalidHandle) {
            return std::string(what) + " " + path + " cannot be read";
        }
        // At most 64 KiB are read, so a longer first line is cut there. An empty file leaves
        // `text` empty and skips the read.
        std::string text(static_cast<size_t>(std::min<uint64_t>(size, kMostRead)), '\0');
        uint32_t got = 0;
        const bool read = text.empty() || files.ReadAt(file, 0, text.data(), static_cast<uint32_t>(text.size()), &got);
        // Closed before the result is looked at, so that a failed read does not leave the file
        // open.
        files.Close(file);
        if (!read) {
            return std::string(what) + " " + path + " cannot be read";
        }
        // Drops the zero bytes behind what was really read, which would otherwise become part of
        // the secret. Without a line feed, the whole text is the line.
        text.resize(got);
        *line = text.substr(0, text.find('\n'));
        // A file with Windows line ends, "secret\r\n", gives "secret".
        if (!line->empty() && line->back() == '\r') {
            line->pop_back();
        }
        // Only the first line counts: a file that begins with an empty line is reported as empty,
        // whatever follows.
        return line->empty() ? std::string(what) + " " + path + " is empty" : std::string();
    }

    // The user from --imap-user replaces one in the address. Without a valid address there is no
    // account, and `error` is what AccountProblem describes.
    std::optional<ImapAccount> AccountOf(const CliOptions& options, ImapError* error)
    {
        std::optional<ImapAccount> account = ParseImapUrl(options.imapUrl, error);
        if (account && !options.imapUser.empty()) {
            account->user = options.imapUser;
        }
        return account;
    }

    // The token, the password from a file, the environment or the terminal, in that order.
    std::string ReadLogin(const CliOptions& options, const ImapAccount& account, ImapLogin* login)
    {
        login->caFile = options.caFile;
        login->allowPlaintext = options.allowPlaintext;
        // A source that is named is final: when its file cannot be read, the problem is returned
        // and no later source is tried.
        if (!options.tokenFile.empty()) {
            return FirstLine(options.tokenFile, "the token file", &login->bearerToken);
        }
        if (!options.passwordFile.empty()) {
            return FirstLine(options.passwordFile, "the password file", &login->password);
        }
        // A variable that is set but empty counts as not set, and the terminal is asked.
        if (const char* password = std::getenv(kPasswordVariable); password != nullptr && *password != '\0') {
            login->password = password;
            return {};
        }
        std::string problem;
        if (!ReadHiddenLine("Password for " + AccountName(account) + ": ", &login->password, &problem)) {
            return "no password: " + problem + "; give --password-file FILE or set " + kPasswordVariable;
        }
        return login->password.empty() ? "no password was typed" : std::string();
    }

    // "mail_1.eml, mail_4.eml and 3 more"
    std::string Listed(const std::vector<std::string>& names, size_t shown)
    {
        std::string text;
        for (size_t i = 0; i < names.size() && i < shown; ++i) {
            text += (i == 0 ? "" : ", ") + names[i];
        }
        // Five names with two shown end in "and 3 more".
        return names.size() > shown ? text + " and " + std::to_string(names.size() - shown) + " more" : text;
    }

} // namespace

bool ImapOffered()
{
    return true;
}

std::string AccountLabel(const CliOptions& options)
{
    ImapError error;
    std::optional<ImapAccount> account = AccountOf(options, &error);
    return account ? AccountName(*account) + "/" + account->folder : std::string("the account");
}

std::string AccountProblem(const CliOptions& options)
{
    ImapError error;
    std::optional<ImapAccount> account = AccountOf(options, &error);
    if (!account) {
        return Describe(error);
    }
    // Checked after AccountOf has applied --imap-user, so an address without a user passes when
    // the option gives one.
    return account->user.empty() ? "no user name: give it in the address or with --imap-user" : std::string();
}

std::unique_ptr<IDestination> AccountDestination(const CliOptions& options)
{
    ImapError error;
    // `value` throws when the address does not parse, so the check has to come first.
    ImapAccount account = AccountOf(options, &error).value(); // AccountProblem found nothing wrong with it
    // In the test below, `front` is reached only when exactly one mailbox is named; an empty list
    // settles the answer before it.
    AccountForm form { account, false, options.imapSeen, options.imapSkipIncomplete, StateFolder() };
    // A mailbox named alone goes into the folder itself; several, or a store, a folder each.
    form.perMailbox = options.recursive || options.mailboxes.size() != 1
        || PlatformFiles().Inspect(options.mailboxes.front()).kind != EntryKind::File;
    // The callback keeps its own copies of the options and the account, as it can run after this
    // function has returned.
    return std::make_unique<ImapDestination>(
        form, [options, account](ImapLogin* login) { return ReadLogin(options, account, login); });
}

bool TellUpload(const JobResult& result, const IDestination& destination, RunReport& report)
{
    const DestinationNotes& notes = destination.Notes();
    // `written` includes the messages found there already: 10 written with 4 there before makes 6
    // fresh. The subtraction is unsigned, so `alreadyThere` must not exceed the size of `written`.
    size_t fresh = notes.written.size() - notes.alreadyThere;
    std::string line = "Uploaded " + std::to_string(fresh) + " messages to " + notes.where;
    if (notes.alreadyThere != 0) {
        line += "; " + std::to_string(notes.alreadyThere) + " were there already from an earlier run";
    }
    nlohmann::json upload { { "account", notes.where }, { "uploaded", fresh }, { "alreadyThere", notes.alreadyThere },
        { "leftOut", notes.leftOut }, { "notUploaded", notes.notSent } };
    // The JSON carries the full lists; the lines below stop at kNamesShown names.
    report.Uploaded(line + ".", upload);
    // A warning only: messages left out on request do not make the result false.
    if (!notes.leftOut.empty()) {
        report.Warn("left out as asked (--imap-skip-incomplete): " + Listed(notes.leftOut, RunReport::kNamesShown));
    }
    for (size_t i = 0; i < notes.notSent.size() && i < RunReport::kNamesShown; ++i) {
        report.OutputFailed(notes.where + ": " + notes.notSent[i]);
    }
    // If the limit were 5, 8 unsent messages would give five lines and then "3 more messages not
    // uploaded".
    if (notes.notSent.size() > RunReport::kNamesShown) {
        report.OutputFailed(
            std::to_string(notes.notSent.size() - RunReport::kNamesShown) + " more messages not uploaded");
    }
    if (result.unfinished) {
        report.OutputFailed(result.unfinished.name);
    }
    return notes.notSent.empty() && !result.unfinished;
}

} // namespace vantrel
