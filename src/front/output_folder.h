#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The record a run leaves in its output folder: which mailbox, when, and the files it wrote.
inline constexpr const char* kManifestName = "vantrel-run.json";

struct RunManifest {
    std::string mailbox;
    std::string finished; // ISO 8601, UTC
    std::vector<std::string> files;
};

// What an output folder holds of earlier runs.
struct EarlierRun {
    bool hasManifest = false;
    RunManifest manifest;
    std::vector<std::string> messageFiles; // mail_N.eml found in the folder, whoever wrote them

    bool Any() const { return hasManifest || !messageFiles.empty(); }
};

// Looks into `folder`; a missing folder holds nothing.
EarlierRun FindEarlierRun(const std::string& folder);

// Removes what an earlier run left: the message, mbox and index files its manifest lists
// (by plain names only), every mail_N.eml,
// and the manifest itself, so that the folder never holds a mix of two runs. Only writable
// regular files go, never `mailbox` itself; a folder, a link or a read-only file under such a
// name stays, for the run to report. False, with the name of the file, when a removal failed.
bool RemoveEarlierRun(
    const std::string& folder, const EarlierRun& earlier, const std::string& mailbox, std::string* kept);

// Writes the manifest of the run that has just ended.
bool WriteManifest(const std::string& folder, const RunManifest& manifest);

// True for mail_0.eml, mail_1.eml, ...: the names the recovery gives its files.
bool IsMessageFileName(const std::string& name);

// The current time as ISO 8601 in UTC: 2026-12-17T04:38:06Z.
std::string NowUtc();

} // namespace vantrel
