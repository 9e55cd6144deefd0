#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::testing {

struct Outcome {
    int exitCode = -1; // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// How vantrel-cli is started for a test.
struct CliStart {
    bool terminal = false; // standard output and error on one pseudo-terminal, captured as `out`
    bool closedOutput = false; // standard output is a pipe whose reader has gone
    std::string outputFile; // standard output goes to this file (such as /dev/full) instead of a pipe
    std::vector<std::pair<std::string, std::string>> environment; // variables set for the program (POSIX)
    std::string tmpfsFolder; // a tmpfs of `tmpfsSize` mounted here first, in a mount namespace of its own
    std::string tmpfsSize = "64k";
    // Sent once standard output holds `signalAfter` (not with `terminal`).
    int signal = 0;
    std::string signalAfter;
};

// Runs vantrel-cli with `arguments` in `folder`.
Outcome RunCli(
    const std::filesystem::path& folder, const std::vector<std::string>& arguments, const CliStart& start = {});

// True when this process may mount a tmpfs in a mount namespace of its own.
bool CanMountTmpfs();

// The regular files below `folder`, as relative paths with '/'.
inline std::set<std::string> FilesUnder(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.insert(entry.path().lexically_relative(folder).generic_string());
        }
    }
    return files;
}

} // namespace vantrel::testing
