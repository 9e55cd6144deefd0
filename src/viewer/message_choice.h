#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel {

// The one message chosen in the list, which the preview shows. A mailbox opens with its first
// row as the sort shows it chosen, following the list as it fills until the user chooses; a
// search keeps the choice, and once its results are all in, one that it hides gives way to the
// first row found.
class MessageChoice {
public:
    // Nothing is chosen yet: the first shown row will be.
    void Reset();
    // The user chose row `id`.
    void Choose(uint32_t id);
    // A search began: the choice no longer follows the first row.
    void Hold() { follow_ = false; }
    // Takes the shown rows as they now are; `settled` when no more rows are to come in.
    void Keep(const std::vector<uint32_t>& shown, bool settled);

    // The row chosen, shown or not.
    std::optional<uint32_t> Chosen() const { return chosen_; }
    // The chosen row's place among the shown rows; nullopt when it is not shown.
    std::optional<size_t> Place() const { return place_; }

private:
    std::optional<uint32_t> chosen_;
    std::optional<size_t> place_;
    bool follow_ = true;
};

} // namespace vantrel
