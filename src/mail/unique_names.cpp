/*
 * Makes each handed-out name unique by remembering the case-folded keys of those given before and
 * numbering the repeats.
 */
#include "mail/unique_names.h"
#include "mail/file_names.h"
#include "mail/utf8.h"

namespace vantrel {

std::string UniqueNames::Key(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const Utf8Step step = NextCodePoint(name, at);
        if (step.valid)
            AppendUtf8(SimpleCaseFold(step.codePoint), &key);
        else
            key.push_back(name[at]);
        at += step.length;
    }
    return key;
}

std::string UniqueNames::Add(std::string_view name)
{
    const std::string base = CutName(name, kMaxNameBytes);
    const std::string baseKey = Key(base);
    if (taken_.insert(baseKey).second)
        return base;
    unsigned& suffix = nextSuffix_.try_emplace(baseKey, 2).first->second;
    while (true) {
        // The stored counter moves on with each try: "a", "A", "a" give "a", "A (2)", "a (3)". A
        // numbered name that was already taken is passed over.
        const std::string tail = " (" + std::to_string(suffix++) + ")";
        std::string candidate = CutName(base, kMaxNameBytes - tail.size()) + tail;
        if (taken_.insert(Key(candidate)).second)
            return candidate;
    }
}

} // namespace vantrel
