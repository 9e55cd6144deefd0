/*
 * Turns the command line into one CliOptions and runs the call with it. The Add functions bind
 * options to fields of that object, so parsing fills it directly; the Refuse functions then look
 * for fields that do not go together and throw CLI11's own error type, which main reports like a
 * parse error. After that main sets up the stop for interrupts and the checked standard output,
 * and RunCli does the work. An option not given leaves its field as CliOptions starts it, and the
 * combination checks depend on that.
 */
#include "cli/account_run.h"
#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/console.h"
#include "cli/json_text.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <iostream>

namespace {

// Help text only, printed after the options: changing a number here changes no exit code, so it
// has to be kept in step with the codes the program returns.
constexpr const char* kExitCodes = R"(Exit codes:
  0    every mailbox was recovered (incomplete messages, whose chains break off in the mailbox, included)
  1    some mailbox or output folder could not be used, some message file or standard output could
       not be written, some message was not uploaded (--imap), or a mailbox changed during its run
  2    the command line itself was wrong
  130  interrupted (Ctrl-C); 143 when asked to terminate. What was written stays.)";

void AddOptions(CLI::App& app, vantrel::CliOptions& options)
{
    // The folder's value cannot tell whether -o was given, since -o may name the default;
    // outputGiven records it, for the layout of sub-folders and for the refusal beside --imap.
    app.add_option("-o,--output", options.outputFolder,
           "Folder for the message files, made when missing. With several mailboxes, each gets a sub-folder named "
           "after it. Without -o, each mailbox's files go into a folder named after it (Inbox.dbx: Inbox) in the "
           "current folder.")
        ->each([&options](const std::string&) { options.outputGiven = true; });
    app.add_flag("--overwrite", options.overwrite,
        "Replace what an earlier run left in the output folder (its files are removed first).");
    app.add_flag("-q,--quiet", options.quiet, "Print only errors, and the JSON document when asked for.");
    app.add_flag("--no-progress", options.noProgress, "No progress bar on standard error.");
    app.add_flag("--dry-run", options.dryRun, "Scan and analyse only: print the counts, write nothing.");
    app.add_flag("--json", options.json, "Print one JSON document for the whole call instead of the status lines.");
    app.add_flag("--force", options.force,
        "Scan a file whose first bytes are not a mailbox's signature too (a damaged header).");
    app.add_flag("--loops", options.loops,
        "Also write each chain of chunks that comes back on itself with no first chunk leading into it (a message "
        "whose start was lost), from its chunk nearest the start of the file, as an incomplete message numbered "
        "after the others.");
    app.add_option("MAILBOX", options.mailboxes,
           "Mailbox files to rescue, or folders: every *.dbx in them. None of them is ever changed.")
        ->required();
}

// An option that takes one of the names in `choices`, in their order, and sets `target` to
// the value named.
template <typename Value>
void AddChoice(CLI::App& app, const std::string& name, const std::string& description,
    std::vector<std::pair<std::string, Value>> choices, Value& target)
{
    std::vector<std::string> names;
    for (const auto& choice : choices) {
        names.push_back(choice.first);
    }
    // The lambda keeps its own copy of choices, because the parameter is gone by the time parsing
    // calls it; target is held by reference and must live until then. The check runs before the
    // lambda and compares exactly, so "MBOX" is refused and only a listed name arrives.
    app.add_option_function<std::string>(
           name,
           [choices, &target](const std::string& value) {
               // For "mbox" the eml entry leaves the target as it was, the mbox entry sets it, and
               // the maildir and pst entries keep what was set.
               for (const auto& choice : choices) {
                   target = choice.first == value ? choice.second : target;
               }
           },
           description)
        ->check(CLI::IsMember(names));
}

void AddOutputOptions(CLI::App& app, vantrel::CliOptions& options)
{
    AddChoice(app, "--names",
        "number: mail_N.eml; date-subject: \"2003-05-14 1230 - Subject.eml\" from the Date: and Subject: headers.",
        { { "number", vantrel::NameStyle::Number }, { "date-subject", vantrel::NameStyle::DateSubject } },
        options.names);
    // Conflicts with other options are left to RefuseCombinations, which runs when all fields are
    // filled, so the order on the command line does not matter.
    AddChoice(app, "--format",
        "eml: one file per message; mbox: one <mailbox name>.mbox per mailbox; maildir: a Maildir <mailbox name>/ "
        "with cur, new and tmp per mailbox (not on Windows, whose file names cannot hold Maildir's ':'); pst: one "
        "Outlook data file for the call, <name>.pst named after the mailbox or folder given (after the -o folder "
        "when several are given), with a folder per mailbox.",
        { { "eml", vantrel::OutputFormat::Eml }, { "mbox", vantrel::OutputFormat::Mbox },
            { "maildir", vantrel::OutputFormat::Maildir }, { "pst", vantrel::OutputFormat::Pst } },
        options.format);
    app.add_flag("--maildir-plus", options.maildirPlus,
        "With --format=maildir: one Maildir++ folder (the -o folder) with a subfolder per mailbox, "
        "\".<folder>.<mailbox name>\", as Dovecot reads them.");
    // A callback rather than a bound flag, as two flags write the one field; with neither given,
    // times keeps its starting value.
    app.add_flag_function(
        "--times", [&options](int64_t) { options.times = true; },
        "Date each message file by its Date: header (the default).");
    // Declared after --times, so that its callback runs last and it wins when both are given.
    app.add_flag_function(
        "--no-times", [&options](int64_t) { options.times = false; }, "Keep the run's time on the message files.");
    app.add_flag(
        "--index", options.index, "Write index.csv (beside an mbox: <mailbox name>.index.csv) listing every message.");
    app.add_flag("--attachments", options.attachments,
        "Also save each message's attachments (uuencoded ones too) into a folder beside its file: mail_N.eml gets "
        "mail_N.attachments/, \"<name>.eml\" gets \"<name>.attachments/\"; a message without attachments gets none. "
        "A name already taken moves on to \"<folder> (2)\". Not with --format=mbox.");
    app.add_flag(
        "--recursive", options.recursive, "With a folder as input, its sub-folders too, keeping their layout.");
}

void AddImapOptions(CLI::App& app, vantrel::CliOptions& options)
{
    // A non-empty imapUrl is itself the mark of an upload: the checks below and the choice of
    // destination test it, not a separate flag.
    app.add_option("--imap", options.imapUrl,
           "Upload the messages to an IMAP account instead of writing files: imaps://USER@HOST[:PORT]/FOLDER, or "
           "imap://... with STARTTLS. One mailbox goes into FOLDER; several, or a store with --recursive, each into a "
           "folder under FOLDER named as in the store. Folders are made when missing; nothing on the server is removed "
           "or replaced, and a run stopped or failed uploads only the rest when run again. The password is asked for "
           "without echo, read from --password-file or from the environment variable VANTREL_IMAP_PASSWORD; never "
           "give it on the command line.")
        ->option_text("URL");
    app.add_option("--imap-user", options.imapUser, "With --imap: the user name, when it holds '@' or ':'.")
        ->option_text("NAME");
    app.add_option(
           "--password-file", options.passwordFile, "With --imap: read the password from the first line of FILE.")
        ->option_text("FILE");
    app.add_option("--oauth2-token-file", options.tokenFile,
           "With --imap: log in with the OAuth 2.0 access token on the first line of FILE (SASL XOAUTH2 or "
           "OAUTHBEARER) instead of a password.")
        ->option_text("FILE");
    app.add_option("--ca-file", options.caFile,
           "With --imap: trust only the certificate authority in FILE (PEM) for the server, in place of the system's.")
        ->option_text("FILE");
    app.add_flag("--allow-plaintext", options.allowPlaintext,
        "With --imap: allow imap:// without TLS, and only to a loopback address (127.0.0.1, ::1).");
    app.add_flag("--imap-seen", options.imapSeen, "With --imap: mark the uploaded messages as read.");
    app.add_flag("--imap-skip-incomplete", options.imapSkipIncomplete,
        "With --imap: leave out the messages whose chains break off in the mailbox; without it they go up with "
        "the keyword $Incomplete where the server takes keywords.");
}

// Refuses a budget too small for the chunk tables to sort in; `text` is already in bytes.
std::string LeastMemory(const std::string& text)
{
    uint64_t bytes = 0;
    // For an unsigned type from_chars takes no sign and leaves bytes at 0 when it fails, so "-5"
    // would count as unreadable; the test for '-' sends it on to the message about the least size.
    // "12x" stops at the x, before the end of the text, and is refused, as are the empty text and
    // a number beyond 64 bits.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    bool negative = !text.empty() && text.front() == '-';
    if (!negative && (error != std::errc() || end != text.data() + text.size())) {
        return "not a size that this computer can hold";
    }
    if (negative || bytes < vantrel::kLeastCarveMemory) {
        return "at least 1MiB is needed for the chunk tables";
    }
    // To CLI11 an empty text from a validator means that the value is accepted.
    return {};
}

void AddCarveOptions(CLI::App& app, vantrel::CliOptions& options)
{
    app.add_flag("--carve", options.carve,
        "Carve mailboxes out of disk images, devices or damaged copies: every group of chunks that belongs to one "
        "mailbox goes to DIR/<image name>@<shift>/.");
    // The transform runs before the check, so LeastMemory sees plain digits: "2MiB" has become
    // 2097152. The false makes KB and MB count in steps of 1024, like KiB and MiB.
    app.add_option("--memory", options.carveMemory,
           std::string("With --carve: memory for the chunk tables (default 512MiB, at least 1MiB); beyond it the sort "
                       "spills to temporary files in the system's temporary folder (")
               + vantrel::TemporaryFolderRule() + ").")
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::Validator(LeastMemory, "SIZE"));
    // Both ends are allowed, 1 to 1073741824; 0 is refused, and the number need not be a power of
    // two.
    app.add_option("--carve-align", options.carveAlign,
           "With --carve: mailboxes begin at multiples of this many bytes (default 512).")
        ->check(CLI::Range(1u, 1u << 30));
    app.add_flag("--all", options.carveAll,
        "With --carve: also write copies of messages already written and groups without a complete message.");
}

// Options that only an upload takes, and those that an upload refuses.
void RefuseImapCombinations(const vantrel::CliOptions& options)
{
    bool imap = !options.imapUrl.empty();
    if (imap && !vantrel::ImapOffered()) {
        throw CLI::ValidationError("--imap",
            "this build has no upload to an account (it was built without libcurl); recover to files instead");
    }
    // Nothing records whether these options were given; a field that differs from its empty or
    // false start is the sign, so those defaults must stay.
    bool imapOnly = !options.imapUser.empty() || !options.passwordFile.empty() || !options.tokenFile.empty()
        || !options.caFile.empty() || options.allowPlaintext || options.imapSeen || options.imapSkipIncomplete;
    if (!imap && imapOnly) {
        throw CLI::ValidationError("--imap-user, --password-file, --oauth2-token-file, --ca-file, "
                                   "--allow-plaintext, --imap-seen and --imap-skip-incomplete",
            "are for --imap only");
    }
    // The folder is tested through outputGiven, as it has a value without -o too; --format=eml
    // cannot be told from no --format and passes.
    if (imap
        && (options.outputGiven || options.carve || options.attachments || options.index
            || options.format != vantrel::OutputFormat::Eml)) {
        throw CLI::ValidationError(
            "--imap", "uploads instead of writing files: not with -o, --format, --index, --attachments or --carve");
    }
    if (std::string problem = imap ? vantrel::AccountProblem(options) : std::string(); !problem.empty()) {
        throw CLI::ValidationError("--imap", problem);
    }
    // Both can be filled only with --imap here, since without it the check above has already
    // thrown.
    if (!options.passwordFile.empty() && !options.tokenFile.empty()) {
        throw CLI::ValidationError("--password-file", "and --oauth2-token-file: give one of them");
    }
}

// Options that each work alone but not together.
void RefuseCombinations(const vantrel::CliOptions& options)
{
    // Each check throws at once, so only the first conflict is told: --format=pst with
    // --maildir-plus and --attachments is answered with --maildir-plus alone.
    RefuseImapCombinations(options);
    if (options.format == vantrel::OutputFormat::Maildir && !vantrel::MaildirOffered()) {
        throw CLI::ValidationError("--format",
            "maildir is not offered on Windows: Maildir's file names hold ':', "
            "which Windows forbids");
    }
    if (options.maildirPlus && options.format != vantrel::OutputFormat::Maildir) {
        throw CLI::ValidationError("--maildir-plus", "is for --format=maildir only");
    }
    // Together with the pst and mbox checks below, this leaves --attachments to eml alone; each
    // format has its own check so that the message can give its own reason.
    if (options.attachments && options.format == vantrel::OutputFormat::Maildir) {
        throw CLI::ValidationError("--attachments",
            "saves beside each message's .eml file and cannot be used with "
            "--format=maildir");
    }
    if (options.format == vantrel::OutputFormat::Pst && (options.attachments || options.index || options.carve)) {
        throw CLI::ValidationError("--format",
            "pst keeps attachments inside the file and has no index: not with --attachments, --index or "
            "--carve");
    }
    if (options.attachments && options.format == vantrel::OutputFormat::Mbox) {
        throw CLI::ValidationError(
            "--attachments", "saves beside each message's .eml file and cannot be used with --format=mbox");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before app, whose options hold references into it.
    vantrel::CliOptions options;
    CLI::App app {
        "Rescues the messages of Outlook Express mailbox files (.dbx), damaged ones too, as .eml files or mbox.",
        "vantrel-cli"
    };
    app.footer(kExitCodes);
    app.set_version_flag("--version", std::string("vantrel-cli ") + VANTREL_VERSION, "Print the version and exit.");
    // The message can quote an argument as typed, so its control characters are written out, an
    // escape as \x1b. The line ends are added outside TerminalText, which would turn them into a
    // visible \n.
    app.failure_message([](const CLI::App* /*app*/, const CLI::Error& error) {
        return vantrel::TerminalText(error.what()) + "\nRun with --help for more information.\n";
    });
    app.allow_windows_style_options(false); // on Windows too, "/x" is a path, not an option
    AddOptions(app, options);
    AddOutputOptions(app, options);
    AddCarveOptions(app, options);
    AddImapOptions(app, options);
    // These must come without the program's name: this form of parse strips nothing and would take
    // it for a MAILBOX. "-o out Inbox.dbx" is handed over as "Inbox.dbx", "out", "-o".
    std::vector<std::string> arguments = vantrel::ConsoleArguments(argc, argv);
    std::reverse(arguments.begin(), arguments.end()); // CLI11 takes them last first
    try {
        app.parse(arguments);
        // Stands inside the try, so that a refused combination prints and exits just like a bad
        // option.
        RefuseCombinations(options);
    } catch (const CLI::CallForHelp& help) {
        // Help and version derive from ParseError as well, so they are caught before it; otherwise
        // asking for help would end with the usage code.
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // Prints the message; its return value, CLI11's own code such as 105 for a failed
        // validation, is dropped for the one documented usage code.
        app.exit(error);
        return vantrel::kExitUsage;
    }
    vantrel::MarkRunning();
    // A notice, not a refusal: the upload goes on. It is written to standard error, which keeps it
    // out of a JSON document on standard output.
    if (options.overwrite && !options.imapUrl.empty()) {
        std::cerr << "vantrel-cli: --overwrite means nothing for a server folder: an upload only adds, and a "
                     "message already there is not sent again\n";
    }
    // The source lives until main returns, and interrupts are caught before the run starts, so
    // that one arriving during it can reach RunCli as a stop request on the token.
    std::stop_source stop;
    vantrel::CatchInterrupts(stop);
    vantrel::CheckedOutput output(stdout);
    std::ostream out(&output);
    // RunCli has returned before Finish begins, being its argument, so all its output has been
    // handed to the buffer by then. The process exits with what Finish returns, not with RunCli's
    // code directly, which leaves room for a failed write to standard output to count.
    return output.Finish(vantrel::RunCli(options, out, std::cerr, stop.get_token()), std::cerr);
}
