#pragma once

#include <string>

namespace vantrel {

// The names that a run of this program gives its files in an output folder. A record names
// files by these only: a name that merely ends the same way is never taken for one of them.

// mail_N.eml, or a date-and-subject name as the writer gives it: "2003-05-14 1230 - Re notes.eml",
// "undated - notes (2).eml".
bool IsMessageOutputName(const std::string& name);

// "cur/<unique>:2," or "tmp/<unique>", perhaps inside a Maildir++ subfolder (".Sub/cur/..."): a
// message that this program delivered into a Maildir, or left in its tmp.
bool IsMaildirMessageName(const std::string& name);

// True for a name that a run whose record names `mailboxes` (its "mailbox": one path, or
// several joined with "; ") gives a file of its own: a message's name, index.csv, and
// "<stem>.mbox" and "<stem>.index.csv", where the stem is one of those mailboxes' names without
// its extension, made safe, perhaps followed by "_2", "_3", ..., or for the carve of one of
// those images, the image's name made safe and "@" and a group's shift; and any "<name>.pst",
// whose name comes from a mailbox, a folder given or the output folder (its identity decides).
bool IsOwnOutputName(const std::string& name, const std::string& mailboxes);

} // namespace vantrel
