/*
 * Turns what went wrong with an output folder, or stayed in it, into wording for the user.
 * RefusalText words the faults of a destination; WindowFolderText has sentences of its own for
 * some of them and wraps RefusalText for the rest. RecordProblem and KeptTexts word what an
 * earlier run left behind. System errors go through FileErrorText, whose phrases have no capital
 * and no full stop, so that they fit inside the sentences built here. No state is kept between
 * calls.
 */
#include "front/output_texts.h"

#include "front/run_texts.h"
#include "output/utf8_path.h"

namespace vantrel {
namespace {

    // Gives the clause that KeptTexts puts after its colon. The results are string literals, so
    // the pointer stays valid. `several` must match the number of names in the sentence;
    // NoIdentity speaks of the record itself and reads the same either way.
    const char* ReasonText(KeptReason reason, bool several)
    {
        switch (reason) {
        case KeptReason::NotAName:
            return several ? "this program never gives a file those names"
                           : "this program never gives a file that name";
        case KeptReason::NoIdentity:
            return "the record, of an older version, does not say which files that run made";
        case KeptReason::NotTheFile:
            return several ? "they are not the files that run made (a link, a read-only file, or another file)"
                           : "it is not the file that run made (a link, a read-only file, or another file)";
        case KeptReason::RemovalFailed:
            return several ? "they could not be removed" : "it could not be removed";
        // Goes to the last return, which also serves a value without a case. With no default
        // label, a compiler can warn when a reason is added without a text.
        case KeptReason::HoldsOthers:
            break;
        }
        return "it holds files that run did not write, or is no folder";
    }

} // namespace

std::string RecordProblem(const EarlierRun& earlier)
{
    if (earlier.recordInTheWay == FileError::None) {
        return {};
    }
    // Tested only after recordInTheWay, so an unreadable record is worded here only when that
    // field holds an error as well.
    if (earlier.recordUnreadable) {
        return std::string(kManifestName) + " cannot be read as a record of this program; nothing is written there";
    }
    return std::string(kManifestName) + " " + FileErrorText(earlier.recordInTheWay)
        + ", not a record of this program; nothing is written there";
}

std::string WindowFolderText(const DestinationProblem& problem, const std::string& name)
{
    switch (problem.fault) {
    case DestinationFault::None:
        return {};
    // Exists and IsLink share one wording; the other errors take the phrase of FileErrorText and
    // the full stop that it lacks.
    case DestinationFault::FolderUnusable:
        // A link under the folder's name is in the way like a file: it is never followed.
        return "The folder " + name + " could not be made: "
            + (problem.error == FileError::Exists || problem.error == FileError::IsLink
                    ? std::string("a file of that name is in the way.")
                    : FileErrorText(problem.error) + ".");
    case DestinationFault::RecordInTheWay:
    case DestinationFault::RecordUnreadable:
        return "The folder " + name + " holds " + kManifestName + ", which is not a file of this program.";
    case DestinationFault::WriteFailed:
        // The record has a sentence of its own, since failing to write it does not mean that the
        // folder went unused.
        if (problem.name == kManifestName) {
            return "The record of this run, " + std::string(kManifestName)
                + ", could not be written: " + FileErrorText(problem.error) + ".";
        }
        break;
    default:
        break;
    }
    // A write that failed on a full disk for mail_3.eml in Inbox reads: The folder Inbox was not
    // used: output folder Inbox: mail_3.eml: could not be written: the disk is full.
    return "The folder " + name + " was not used: " + RefusalText(problem, name) + ".";
}

std::vector<std::string> KeptTexts(const std::string& folder, const std::vector<KeptFile>& kept, size_t shown)
{
    std::vector<std::string> texts;
    // Attachments' folders come first, one sentence apiece, and `shown` does not limit them. The
    // singular is right here because each sentence names one folder.
    for (const KeptFile& file : kept) {
        if (file.reason == KeptReason::HoldsOthers) {
            texts.push_back(JoinPath(folder, file.name)
                + " of an earlier run was left as it is: " + ReasonText(file.reason, false));
        }
    }
    // The order of this list is the order of the sentences, whatever the order in `kept`. A new
    // KeptReason must be added here too, or files kept for it would be missing from the result.
    for (KeptReason reason :
        { KeptReason::NotAName, KeptReason::NoIdentity, KeptReason::NotTheFile, KeptReason::RemovalFailed }) {
        std::vector<std::string> names;
        for (const KeptFile& file : kept) {
            if (file.reason == reason) {
                names.push_back(JoinPath(folder, file.name));
            }
        }
        if (names.empty()) {
            continue;
        }
        std::string text;
        // Prints the first `shown` names and counts the rest: five names with `shown` at 2 give
        // "a, b and 3 more".
        for (size_t i = 0; i < names.size() && i < shown; ++i) {
            text += (i == 0 ? "" : ", ") + names[i];
        }
        if (names.size() > shown) {
            text += " and " + std::to_string(names.size() - shown) + " more";
        }
        // Goes by all the names, not by those printed, so one printed name followed by "and 3
        // more" still takes the plural.
        bool several = names.size() > 1;
        texts.push_back(text + ", listed by the record of an earlier run, " + (several ? "were" : "was")
            + " not removed: " + ReasonText(reason, several));
    }
    return texts;
}

std::string RefusalText(const DestinationProblem& problem, const std::string& folder)
{
    std::string where = "output folder " + folder + ": ";
    switch (problem.fault) {
    case DestinationFault::None:
        return {};
    case DestinationFault::NotOffered:
        return "this form of output is not offered on this system";
    // Takes the path from problem.name, not from `folder`, so whoever reports this fault must set
    // it. Exists and ReadOnly are worded here because FileErrorText speaks of a file for both.
    case DestinationFault::FolderUnusable:
        return "output folder " + problem.name + ": "
            + (problem.error == FileError::Exists          ? std::string("not a folder")
                    : problem.error == FileError::ReadOnly ? std::string("folder is not writable")
                                                           : FileErrorText(problem.error));
    case DestinationFault::RecordInTheWay:
        return where + kManifestName + " " + FileErrorText(problem.error)
            + ", not a record of this program; nothing is written there";
    case DestinationFault::RecordUnreadable:
        return where + kManifestName + " cannot be read as a record of this program; nothing is written there";
    case DestinationFault::EarlierRun:
        return "output folder " + folder + " holds the files of an earlier run; --overwrite replaces them";
    case DestinationFault::NamesTaken:
        return "output folder " + folder + " holds files named as this run names its messages (" + problem.name
            + "); --overwrite replaces them";
    case DestinationFault::UsersFile:
        return "output folder " + folder + " holds " + problem.name
            + ", which this run did not write; --overwrite replaces it";
    case DestinationFault::MailboxInside:
        return "the mailbox lies in its output folder " + folder + " under the name " + problem.name
            + ", which this run writes; recover it into another folder (-o)";
    case DestinationFault::RemovalFailed:
        return where + problem.name + " of an earlier run could not be removed";
    // The name field carries the whole text for this fault, so it goes out as it is, without the
    // folder in front.
    case DestinationFault::AccountFailed:
        return problem.name;
    case DestinationFault::OthersFile:
        return "output folder " + folder + " holds " + problem.name
            + ", which this program did not write and never replaces; choose another folder (-o)";
    case DestinationFault::Unfinished:
        return where + problem.name + ": not written, as the run did not end whole; nothing stays under its name";
    // Goes to the return below, which also words a fault that has no case here.
    case DestinationFault::WriteFailed:
        break;
    }
    return where + problem.name + ": could not be written: " + FileErrorText(problem.error);
}

} // namespace vantrel
