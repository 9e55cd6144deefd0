#pragma once

#include "engine/recovery_run.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

inline constexpr const char* kViewerName = "Vantrel Viewer";

// "Inbox.dbx - Vantrel Viewer"; the bare name when nothing is open.
std::string ViewerTitle(const std::string& openName);

// "N messages", or "M of N shown" while a search filters the list.
std::string CountText(size_t total, size_t shown, bool filtered);

// "12.3 KB": what a list shows as a message's size.
std::string SizeText(uint64_t bytes);

// The date in the local time of this computer, "2003-05-14 14:30"; empty when unknown.
std::string LocalDateText(std::optional<int64_t> seconds);

// Why a mailbox could not be read, in a few words; empty when it was.
std::string ReadingProblem(const RunResult& result);

// "Reading Inbox.dbx: Scanning 45%".
std::string ReadingText(const std::string& name, Phase phase, int perMille);

} // namespace vantrel
