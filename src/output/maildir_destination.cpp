/*
 * Delivers a run's mailboxes into one Maildir, or into subfolders of a Maildir++ root, and leaves
 * one record for them all. A mailbox goes through Check, Prepare, its messages with MessageEnded
 * after each, and EndMailbox; Finish then writes the record. Check looks for an earlier run and
 * Prepare may remove it, both only until the first mailbox is begun. manifest_ gathers over the
 * whole run, while notes_ starts afresh with each mailbox.
 */
#include "output/maildir_destination.h"

#include "output/earlier_removal.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace vantrel {
namespace {

    DestinationProblem Problem(DestinationFault fault, std::string name = {}, FileError error = FileError::None)
    {
        return { fault, std::move(name), error };
    }

    // Seconds, then a random number: unlike any other delivery's names into the same folder.
    std::string UniqueStem()
    {
        auto seconds
            = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
        char random[16];
        std::snprintf(random, sizeof random, "%08x", static_cast<unsigned>(std::random_device()()));
        // Gives, for instance, "1700000000.R0012ab34"; the zero padding keeps the random part at
        // eight digits or more.
        return std::to_string(seconds) + ".R" + random;
    }

    // The code points of UTF-8 text; a byte that begins none stands for U+FFFD.
    std::u32string CodePoints(const std::string& text)
    {
        std::u32string codes;
        for (size_t i = 0; i < text.size();) {
            auto byte = static_cast<unsigned char>(text[i]);
            // The lead byte's top bits give the length: 110 is two bytes, 1110 three, 11110 four.
            // Zero marks a byte that cannot begin a character.
            int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
            char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
            // Tested before the loop, so that a character cut off at the end of the text is not
            // read past it.
            bool whole = length != 0 && i + length <= text.size();
            for (int k = 1; whole && k < length; ++k) {
                auto next = static_cast<unsigned char>(text[i + k]);
                whole = (next & 0xC0) == 0x80;
                // Each further byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then
                // 0x20AC.
                code = (code << 6) | (next & 0x3F);
            }
            codes += whole && code <= 0x10FFFF ? code : U'\uFFFD';
            // After a bad byte decoding resumes at the very next one, so "A", E2, "B" gives A,
            // U+FFFD, B and loses no letter.
            i += whole ? length : 1;
        }
        return codes;
    }

    // Modified UTF-7 ends the alphabet in ',' where ordinary base64 has '/', and uses no '='
    // padding.
    const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

    // One folder name in IMAP's modified UTF-7; a dot, which separates steps, becomes '_'.
    std::string ModifiedUtf7(const std::string& name)
    {
        std::u32string codes = CodePoints(name);
        std::string out;
        for (size_t i = 0; i < codes.size();) {
            char32_t code = codes[i];
            if (code >= 0x20 && code < 0x7f) {
                // '&' opens an encoded stretch, so a literal one has to be written as "&-".
                out += code == '&' ? std::string("&-") : std::string(1, code == '.' ? '_' : static_cast<char>(code));
                ++i;
                continue;
            }
            std::u16string units;
            // Neighbouring characters outside printable ASCII share one stretch between '&' and
            // '-', as the encoding asks, rather than getting one each.
            for (; i < codes.size() && (codes[i] < 0x20 || codes[i] >= 0x7f); ++i) {
                char32_t c = codes[i];
                // The encoding works on UTF-16, so higher code points become a surrogate pair:
                // U+1F4E7 gives D83D and DCE7.
                if (c >= 0x10000) {
                    units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    units += static_cast<char16_t>(c);
                }
            }
            out += '&';
            uint32_t bits = 0;
            int held = 0;
            for (char16_t unit : units) {
                // At most 4 bits are left over from the unit before, so 20 are in use; older ones
                // may fall off the top of `bits` without harm.
                bits = (bits << 16) | unit;
                for (held += 16; held >= 6; held -= 6) {
                    out += kBase64[(bits >> (held - 6)) & 0x3F];
                }
            }
            // The last 2 or 4 bits are filled up with zeros on the right. For U+00FC the sextets
            // are 0, 15 and 48, so the name gets "&APw-".
            if (held > 0) {
                out += kBase64[(bits << (6 - held)) & 0x3F];
            }
            out += '-';
        }
        return out;
    }

} // namespace

MaildirDestination::MaildirDestination(FileApi& files, std::string folder, bool plus, bool times)
    : files_(files)
    , folder_(std::move(folder))
    , plus_(plus)
    , times_(times)
    , unique_(UniqueStem())
{
}

MaildirDestination::~MaildirDestination() = default;

std::string MaildirDestination::SubfolderName(const std::string& place, const std::string& stem)
{
    std::string name;
    for (size_t from = 0; from < place.size();) {
        size_t end = place.find_first_of("/\\", from);
        std::string step = place.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // Empty steps and "." add nothing, so "Archive//Work" and "Archive/Work" name the same
        // subfolder. A ".." does count, but comes out as "__".
        if (!step.empty() && step != ".") {
            name += "." + ModifiedUtf7(step);
        }
        from = end == std::string::npos ? place.size() : end + 1;
    }
    return name + "." + ModifiedUtf7(stem);
}

DestinationProblem MaildirDestination::Check(const MailboxEntry& /*mailbox*/, EarlierRule rule)
{
    if (FileError there = FolderInTheWay(files_, folder_); there != FileError::None) {
        return Problem(DestinationFault::FolderUnusable, folder_, there);
    }
    // Later mailboxes of the run join a folder that already holds its messages, so the question of
    // an earlier run is settled with the first.
    if (begun_) {
        return {};
    }
    // Kept for Prepare, which removes what was found here; Check therefore has to come first.
    earlier_ = FindEarlierRun(files_, folder_);
    // Asked before recordInTheWay, which FindEarlierRun sets as well for an unreadable record; the
    // other way round this fault would never be told.
    if (earlier_.recordUnreadable) {
        return Problem(DestinationFault::RecordUnreadable, kManifestName);
    }
    if (earlier_.recordInTheWay != FileError::None) {
        return Problem(DestinationFault::RecordInTheWay, kManifestName, earlier_.recordInTheWay);
    }
    if (rule == EarlierRule::Refuse && earlier_.hasManifest) {
        return Problem(DestinationFault::EarlierRun, kManifestName);
    }
    return {};
}

DestinationProblem MaildirDestination::Prepare(const MailboxEntry& mailbox, EarlierRule rule)
{
    // The slash at the end lets the prefix stand directly before "cur/..." in file names and in
    // the record.
    prefix_ = plus_ ? SubfolderName(mailbox.place, mailbox.stem) + "/" : std::string();
    std::vector<std::string> folders = { "cur", "new", "tmp" };
    // A Maildir++ root is a Maildir itself, so it gets its three folders as well as the subfolder.
    if (plus_) {
        folders.insert(folders.end(), { prefix_ + "cur", prefix_ + "new", prefix_ + "tmp" });
    }
    for (const std::string& folder : folders) {
        if (FileError error = FileError::None; !MakeFolders(files_, JoinPath(folder_, folder), &error)) {
            return Problem(DestinationFault::FolderUnusable, JoinPath(folder_, folder), error);
        }
    }
    notes_ = {};
    notes_.where = JoinPath(folder_, prefix_);
    // Only before the first mailbox, when nothing of this run has been delivered yet. A failed
    // removal returns with begun_ still false, so the next Check looks at the folder again.
    if (!begun_ && rule == EarlierRule::RemoveFirst && earlier_.hasManifest) {
        std::string failed;
        if (!RemoveEarlierRun(files_, folder_, earlier_, mailbox.path, &failed, &notes_.kept)) {
            return Problem(DestinationFault::RemovalFailed, failed);
        }
    }
    begun_ = true;
    // A new sink starts its count of unset times at zero, while unique_ stays the same for the
    // whole run.
    sink_ = std::make_unique<MaildirSink>(files_, JoinPath(folder_, prefix_), unique_, times_);
    // The record has one mailbox field, so several mailboxes are joined in it as "first; second".
    manifest_.mailbox = manifest_.mailbox.empty() ? mailbox.Recorded() : manifest_.mailbox + "; " + mailbox.Recorded();
    return {};
}

const MessageRecord* MaildirDestination::MessageEnded(const MessageReport& message)
{
    const MessageRecord& record = sink_->Record();
    // In the first case the message was not begun and the sink's record is not its own; in the
    // second, nothing of it stayed on disk.
    if (message.outcome == MessageOutcome::OutputFull || record.file.empty()) {
        return nullptr;
    }
    std::string name = prefix_ + record.file;
    notes_.written.push_back(name);
    manifest_.files.push_back(name);
    if (FileIdentity made; sink_->MadeFile(&made)) {
        manifest_.identities[name] = made;
    }
    if (message.outcome == MessageOutcome::WriteFailed || message.outcome == MessageOutcome::CannotCreate) {
        // What stays of a failed message is listed twice: among the files, and as cut, to tell it
        // from a whole one.
        notes_.cut.push_back(name);
        manifest_.cut.push_back(name);
    }
    return &record;
}

DestinationProblem MaildirDestination::EndMailbox(bool /*whole*/)
{
    // Read now, because the next Prepare replaces the sink and its count with it.
    notes_.timesNotSet = sink_->TimesNotSet();
    return {};
}

DestinationProblem MaildirDestination::Finish()
{
    manifest_.finished = NowUtc();
    if (FileError error = FileError::None; !WriteManifest(files_, folder_, manifest_, &error)) {
        return Problem(DestinationFault::WriteFailed, kManifestName, error);
    }
    return {};
}

} // namespace vantrel
