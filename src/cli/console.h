#pragma once

#include <stop_token>
#include <string>

namespace vantrel {

// Turns Ctrl-C and a request to terminate into a stop of the run, so that the run can end
// cleanly and report what it wrote. A closed standard output does not end the program.
// Call once, before any other thread starts.
void CatchInterrupts(std::stop_source stop);

// The signal that stopped the run (2 for an interrupt, 15 for a request to terminate), or 0.
int InterruptSignal();

// True when standard error is a terminal that a progress bar can be drawn on.
bool ErrorsGoToTerminal();

// A folder that message files can be created in: empty when usable, else the reason.
std::string FolderProblem(const std::string& folder);

} // namespace vantrel
