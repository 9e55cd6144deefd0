#pragma once

#include <string>

namespace vantrel {

// While it runs, each Vantrel program holds a mutex named kProgramMarkPrefix followed by its
// file name, seen from every session: the installers (packaging/windows) neither replace nor
// remove the programs while one is held. vantrel.nsi spells the names too.
inline constexpr const char* kProgramMarkPrefix = "Global\\Vantrel.Running.";
inline constexpr const char* kMarkedPrograms[] = { "vantrel.exe", "vantrel-view.exe", "vantrel-cli.exe" };

// Holds the mark of the program `name` (one of kMarkedPrograms) until the process ends.
void MarkProgramRunning(const char* name);

// The file name of a program that holds its mark, or "" when none runs.
std::string RunningProgram();

} // namespace vantrel
