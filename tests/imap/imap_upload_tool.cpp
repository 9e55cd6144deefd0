// Uploads .eml files with the IMAP module, for the tests that drive it against servers on
// 127.0.0.1. The password comes from VANTREL_IMAP_PASSWORD or --password-file, the token from
// --token-file; never from the command line.
//   vantrel-test-imap-upload --url imaps://user@127.0.0.1:N/Folder [--ca-file F] [--allow-plaintext]
//     [--seen] [--mechanism XOAUTH2|OAUTHBEARER] [--mailbox NAME] [--stop-after N] [--incomplete FILE]
//     [--retries N] [--batch N] FILE...
// --stop-after N stops as a Ctrl-C would after N messages were handed over.
// Prints one line per message (key, result, uid, server's words) and exits 0 only when every
// message is on the server.
#include "engine/file_api.h"
#include "imap/curl_connection.h"
#include "imap/imap_uploader.h"
#include "imap/state_folder.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

namespace {

using namespace vantrel;

// Turns the command line into ToolOptions and runs one upload from it. ParseArguments fills the
// options, reading password and token files on the way; Upload then builds the account, the resume
// record and the uploader, and hands over one file after another. The uploader is used in the
// order Start, Add, Finish, and one ImapError carried through these calls stops the rest as soon
// as it is set. Outcomes are printed even after such a stop. Exit code 2 means that the arguments
// or the URL were not usable and no upload was begun, 1 that it ended incomplete.
struct ToolOptions {
    std::string url;
    ImapLogin login;
    std::string mailbox = "test-mailbox";
    bool seen = false;
    // The largest value stands for no limit, so the loop in Upload ends with the list of files.
    size_t stopAfter = SIZE_MAX;
    int retries = 3;
    size_t batch = 32;
    // Compared as text with the file arguments, so a path must be spelled the same in both places:
    // ./a.eml does not match a.eml.
    std::set<std::string> incomplete;
    std::vector<std::string> files;
};

// Binary mode keeps the line ends as they are on disk; text mode would turn CRLF into LF on
// Windows and change the message's size. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Without a line feed, find returns npos and substr takes the whole text.
std::string FirstLine(const std::string& path)
{
    std::string text = ReadFile(path);
    return text.substr(0, text.find('\n'));
}

bool ParseArguments(int argc, char** argv, ToolOptions* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches no branch with hasValue, nor the
        // file branch because of its dashes, and so ends in the final return false, as an unknown
        // option does.
        const bool hasValue = i + 1 < argc;
        if (arg == "--url" && hasValue)
            options->url = argv[++i];
        else if (arg == "--ca-file" && hasValue)
            options->login.caFile = argv[++i];
        else if (arg == "--password-file" && hasValue)
            options->login.password = FirstLine(argv[++i]);
        else if (arg == "--token-file" && hasValue)
            options->login.bearerToken = FirstLine(argv[++i]);
        else if (arg == "--mechanism" && hasValue)
            options->login.mechanism = argv[++i];
        else if (arg == "--mailbox" && hasValue)
            options->mailbox = argv[++i];
        else if (arg == "--stop-after" && hasValue)
            options->stopAfter = std::stoul(argv[++i]);
        else if (arg == "--retries" && hasValue)
            options->retries = std::stoi(argv[++i]);
        else if (arg == "--batch" && hasValue)
            options->batch = std::stoul(argv[++i]);
        else if (arg == "--incomplete" && hasValue)
            options->incomplete.insert(argv[++i]);
        else if (arg == "--allow-plaintext")
            options->login.allowPlaintext = true;
        else if (arg == "--seen")
            options->seen = true;
        else if (!arg.starts_with("--"))
            options->files.push_back(arg);
        else
            return false;
    }
    // Looked at after the loop, so a password from --password-file wins wherever it stood among
    // the arguments.
    if (const char* password = std::getenv("VANTREL_IMAP_PASSWORD");
        password != nullptr && options->login.password.empty())
        options->login.password = password;
    // Only the URL is required; an empty list of files is accepted.
    return !options->url.empty();
}

const char* ResultName(UploadResult result)
{
    // There is no default, so a compiler can warn when UploadResult gains a value. NotSent leaves
    // the switch and shares the last return with values outside the enum.
    switch (result) {
    case UploadResult::Uploaded:
        return "uploaded";
    case UploadResult::AlreadyThere:
        return "already-there";
    case UploadResult::Refused:
        return "refused";
    case UploadResult::NotSent:
        break;
    }
    return "not-sent";
}

int Upload(const ToolOptions& options)
{
    ImapError error;
    const auto account = ParseImapUrl(options.url, &error);
    if (!account) {
        std::cerr << "error: " << Describe(error) << "\n";
        return 2;
    }
    UploadSettings settings { *account, options.seen, options.retries, std::chrono::milliseconds(50), 8u << 20,
        options.batch };
    // Account, folder and mailbox name together identify the upload, so a later run has to pass
    // the same --mailbox to resume this record.
    UploadRecord record(PlatformFiles(), StateFolder(), { AccountName(*account), account->folder, options.mailbox });
    const ImapLogin login = options.login;
    // The lambda holds account and login by reference. Both are declared before the uploader and
    // so outlive it, which has to stay that way if these lines are moved.
    ImapUploader uploader(
        settings,
        [&](std::unique_ptr<IImapTransport>* out) {
            // Open fills a pointer to its own class, and the address of a unique_ptr to
            // CurlConnection does not convert to that of one to IImapTransport, hence the local
            // and the move.
            std::unique_ptr<CurlConnection> connection;
            ImapError opened = CurlConnection::Open(*account, login, &connection);
            *out = std::move(connection);
            return opened;
        },
        record);
    error = uploader.Start();
    // With five files and --stop-after 2 the loop adds two, and Finish still runs for them.
    for (size_t i = 0; !error && i < options.files.size() && i < options.stopAfter; ++i) {
        const std::string& file = options.files[i];
        error = uploader.Add(UploadMessage { file, ReadFile(file), options.incomplete.count(file) != 0 });
    }
    // A stop takes no further message; those handed over already are finished.
    if (!error)
        error = uploader.Finish();
    // A stop that left files out is not a success, even if those handed over arrived; a limit
    // equal to the number of files leaves none out.
    bool all = !error && options.stopAfter >= options.files.size();
    for (const UploadOutcome& outcome : uploader.Outcomes()) {
        std::cout << outcome.key << "\t" << ResultName(outcome.result) << "\t" << outcome.uid << "\t"
                  << outcome.serverText << "\n";
        all = all && (outcome.result == UploadResult::Uploaded || outcome.result == UploadResult::AlreadyThere);
    }
    if (error)
        std::cerr << "error(" << static_cast<int>(error.kind) << "): " << Describe(error) << "\n";
    return all ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    ToolOptions options;
    if (!ParseArguments(argc, argv, &options)) {
        std::cerr << "usage: vantrel-test-imap-upload --url URL [options] FILE...\n";
        return 2;
    }
    return Upload(options);
}
