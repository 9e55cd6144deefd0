#include "viewer/message_choice.h"

#include <algorithm>

namespace vantrel {

void MessageChoice::Reset()
{
    chosen_.reset();
    place_.reset();
    follow_ = true;
}

void MessageChoice::Choose(uint32_t id)
{
    chosen_ = id;
    place_.reset();
    follow_ = false;
}

void MessageChoice::Keep(const std::vector<uint32_t>& shown, bool settled)
{
    if (follow_) {
        chosen_ = shown.empty() ? std::nullopt : std::optional<uint32_t>(shown.front());
    }
    place_.reset();
    if (chosen_) {
        auto found = std::find(shown.begin(), shown.end(), *chosen_);
        if (found != shown.end()) {
            place_ = static_cast<size_t>(found - shown.begin());
        }
    }
    // A choice that the list hides for good gives way; with nothing shown it is kept for when
    // the list shows it again.
    if (!place_ && settled && !shown.empty()) {
        chosen_ = shown.front();
        place_ = 0;
    }
}

} // namespace vantrel
