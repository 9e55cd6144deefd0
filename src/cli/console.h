#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// Turns Ctrl-C and a request to terminate into a stop of the run, so that the run can end
// cleanly and report what it wrote. A closed standard output does not end the program.
// Call once, before any other thread starts.
void CatchInterrupts(std::stop_source stop);

// The signal that stopped the run (2 for an interrupt, 15 for a request to terminate), or 0.
int InterruptSignal();

// True when the write to standard output that has just failed with `error` (errno) met a
// pipe whose reader has gone; asked at once after the failure.
bool ReaderWentAway(int error);

// True when standard error is a terminal that a progress bar can be drawn on.
bool ErrorsGoToTerminal();

// What erases the line that the progress bar drew, and puts the cursor at its start.
const char* LineEraser();

// Makes standard output and error take the same bytes on every platform (UTF-8 text, "\n"
// line ends), and returns the arguments after the program's name as UTF-8, whatever the
// console's code page.
std::vector<std::string> ConsoleArguments(int argc, char** argv);

// Tells the installers that the program runs, until it ends (Windows; nothing elsewhere).
void MarkRunning();

// The folder that the system keeps temporary files in (POSIX: $TMPDIR, else /tmp), whether
// or not it can be used.
std::string TemporaryFolder();

// How the system picks that folder, as the help says it ("TMPDIR, else /tmp"), and the
// variable that names another.
const char* TemporaryFolderRule();
const char* TemporaryFolderVariable();

// A folder that message files can be created in: empty when usable, else the reason.
std::string FolderProblem(const std::string& folder);

// `path` from the root, as the record names a mailbox; `path` itself when that cannot be told.
std::string AbsolutePath(const std::string& path);

// Whether this system takes Maildir's names, which need ':'.
bool MaildirOffered();

// Asks on standard error and reads one line from the terminal on standard input without
// showing it; false, with the reason, when standard input is no terminal or a stop came.
bool ReadHiddenLine(const std::string& prompt, std::string* line, std::string* problem);

} // namespace vantrel
