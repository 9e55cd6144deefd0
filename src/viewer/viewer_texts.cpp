#include "viewer/viewer_texts.h"

#include "front/run_texts.h"
#include "mail/mime_message.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace vantrel {

std::string ViewerTitle(const std::string& openName)
{
    return openName.empty() ? std::string(kViewerName) : openName + " - " + kViewerName;
}

std::string CountText(size_t total, size_t shown, bool filtered)
{
    if (filtered) {
        return Grouped(shown) + " of " + Grouped(total) + " shown";
    }
    return Grouped(total) + (total == 1 ? " message" : " messages");
}

std::string SizeText(uint64_t bytes)
{
    std::array<char, 32> text {};
    if (bytes < 1024) {
        std::snprintf(text.data(), text.size(), "%u B", static_cast<unsigned>(bytes));
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text.data(), text.size(), "%.1f KB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return text.data();
}

// std::localtime shares one buffer: the views call this on their own thread only.
std::string LocalDateText(std::optional<int64_t> seconds)
{
    if (!seconds) {
        return {};
    }
    std::time_t time = static_cast<std::time_t>(*seconds);
    const std::tm* local = std::localtime(&time);
    std::array<char, 32> text {};
    if (local == nullptr || std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", local) == 0) {
        return {};
    }
    return text.data();
}

std::string ReadingProblem(const RunResult& result)
{
    switch (result.status) {
    case RunStatus::CannotOpen:
        return FileErrorText(result.openError);
    case RunStatus::NotMailbox:
        return "not a mailbox file";
    case RunStatus::NoMemory:
        return "not enough memory to read it";
    case RunStatus::Stopped:
        return "reading stopped";
    case RunStatus::Finished:
        break;
    }
    return {};
}

std::string ReadingText(const std::string& name, Phase phase, int perMille)
{
    static constexpr const char* kPhases[] = { "Scanning", "Sorting", "Analizing", "Reading messages" };
    return "Reading " + name + ": " + kPhases[static_cast<size_t>(phase)] + " " + std::to_string(perMille / 10) + "%";
}

std::string LimitsNote()
{
    constexpr MimeLimits kLimits;
    return "Only part of this message is shown: it has more than " + std::to_string(kLimits.maxParts)
        + " parts, or parts nested more than " + std::to_string(kLimits.maxDepth)
        + " deep. Save it to read the rest in a mail program.";
}

} // namespace vantrel
