#pragma once

#include "engine/recovery_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr const char* kViewerName = "Vantrel Viewer";

// What "vantrel-view --help" prints, on both systems. It is laid out as CLI11 lays out the help
// of vantrel-cli (a description line, the usage, the positionals, the options with their texts
// at column 31), because packaging/linux/from-help.sh makes the manual page and bash completion
// of both programs out of it.
inline constexpr const char* kViewerHelp
    = "Shows the mail of Outlook Express mailboxes without changing them.\n"
      "Usage: vantrel-view [OPTIONS] [PATH]\n"
      "\n"
      "Positionals:\n"
      "  PATH TEXT                   A mailbox (.dbx), or a mail store folder: its mailboxes are\n"
      "                              listed, every *.dbx in it but Folders.dbx, Offline.dbx and\n"
      "                              Pop3uidl.dbx. Without it the viewer opens empty.\n"
      "\n"
      "Options:\n"
      "  -h,--help                   Print this help and exit.\n"
      "  --version                   Print the version and exit.\n";

// How many characters of a heading field the list and the preview show.
inline constexpr size_t kFieldCharacters = 1000;

// A heading field as one line to show: control characters and line separators as spaces, cut
// after `limit` characters (or four times as many bytes) with "…" when longer.
std::string FieldText(std::string_view utf8, size_t limit = kFieldCharacters);

// "Page 2 of 300 of the source (300.0 MB)"; `page` counts from 0.
std::string SourcePageText(size_t page, size_t count, uint64_t bytes);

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

// The preview's note for a message that has more parts, or parts nested deeper, than are read.
std::string LimitsNote();

// "Reading Inbox.dbx: Scanning 45%".
std::string ReadingText(const std::string& name, Phase phase, int perMille);

} // namespace vantrel
