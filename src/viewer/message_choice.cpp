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

void MessageChoice::Keep(const std::vector<uint32_t>& shown, bool /*settled*/)
{
    place_.reset();
    if (!chosen_ && !shown.empty()) {
        chosen_ = shown.front();
    }
    if (chosen_) {
        auto found = std::find(shown.begin(), shown.end(), *chosen_);
        if (found != shown.end()) {
            place_ = static_cast<size_t>(found - shown.begin());
        }
    }
}

} // namespace vantrel
