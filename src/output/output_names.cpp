/*
 * Judges by its text whether a name from a record has one of the forms a run gives its files.
 * IsOwnOutputName is the widest test: it asks the two message tests first, then takes a .pst of
 * any name, and matches .mbox and .index.csv stems against the mailboxes the record names. The
 * helpers above them each check one piece of a name and share no state, so the public tests can be
 * called in any order.
 */
#include "output/output_names.h"

#include "mail/file_names.h"
#include "output/output_folder.h"
#include "output/utf8_path.h"

#include <string_view>

namespace vantrel {
namespace {

    bool Digits(std::string_view text)
    {
        // Empty text is refused, so callers can pass a piece cut from a name without checking that
        // it holds anything.
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    }

    // "2003-05-14 1230", as NameDate writes it.
    bool IsNameDate(std::string_view text)
    {
        // The size is tested first, which keeps every index in range. Only the shape counts:
        // "9999-99-99 9999" passes.
        return text.size() == 15 && Digits(text.substr(0, 4)) && text[4] == '-' && Digits(text.substr(5, 2))
            && text[7] == '-' && Digits(text.substr(8, 2)) && text[10] == ' ' && Digits(text.substr(11, 4));
    }

    // "+0x600", "-0x1f": the shift in a carve group's name.
    bool IsShift(std::string_view text)
    {
        // More than three characters means at least one hex digit after the sign and "0x", so
        // "+0x" fails, as do capital digits.
        return text.size() > 3 && (text[0] == '+' || text[0] == '-') && text.substr(1, 2) == "0x"
            && text.find_first_not_of("0123456789abcdef", 3) == std::string_view::npos;
    }

    // `stem` is `base` itself, or `base` followed by "_N" any number of times.
    bool IsChosenStem(std::string_view stem, std::string_view base)
    {
        // Every stem starts with an empty base, so without this test a bare "_2" would pass.
        if (base.empty() || !stem.starts_with(base)) {
            return false;
        }
        // For "Inbox_2_13" and base "Inbox", rest is "_2_13", then "_13", then empty, and the stem
        // is taken. "Inbox_" fails on a step of one character, "Inbox2" on the missing underscore.
        for (std::string_view rest = stem.substr(base.size()); !rest.empty();) {
            size_t end = rest.find('_', 1);
            std::string_view step = rest.substr(0, end);
            if (step.size() < 2 || step[0] != '_' || !Digits(step.substr(1))) {
                return false;
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
        return true;
    }

    // The stem of an mbox or index that the run of `mailbox` may have written.
    bool IsStemOf(std::string_view stem, const std::string& mailbox)
    {
        std::string file = Utf8FromPath(PathFromUtf8(mailbox).filename());
        std::string plain = SafeNameText(Utf8FromPath(PathFromUtf8(mailbox).stem()), kMaxNameBytes);
        if (IsChosenStem(stem, plain.empty() ? std::string("mailbox") : plain)) {
            return true;
        }
        size_t at = stem.rfind('@');
        std::string image = SafeNameText(file, kMaxNameBytes);
        return at != std::string_view::npos && IsShift(stem.substr(at + 1))
            && stem.substr(0, at) == (image.empty() ? std::string("image") : image);
    }

    bool IsStemOfAny(std::string_view stem, const std::string& mailboxes)
    {
        // `from` equals the size when the text is empty or ends in "; "; that last piece is empty
        // and skipped.
        for (size_t from = 0; from <= mailboxes.size();) {
            size_t end = mailboxes.find("; ", from);
            std::string mailbox = mailboxes.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (!mailbox.empty() && IsStemOf(stem, mailbox)) {
                return true;
            }
            if (end == std::string::npos) {
                break;
            }
            from = end + 2;
        }
        return false;
    }

    // "<seconds>.R<hex>Q<index>.vantrel", perhaps followed by "_N": a Maildir message as
    // MaildirSink names it.
    bool IsMaildirStem(std::string_view name)
    {
        // "1700000000.R1fQ3.vantrel_2" gives the seconds before ".R", hex "1f", index "3" and rest
        // "_2". A mark not found restarts the next search at 0, which is harmless as the test
        // below refuses the name.
        size_t dot = name.find(".R");
        size_t q = name.find('Q', dot == std::string_view::npos ? 0 : dot);
        size_t end = name.find(".vantrel", q == std::string_view::npos ? 0 : q);
        if (dot == std::string_view::npos || q == std::string_view::npos || end == std::string_view::npos) {
            return false;
        }
        std::string_view hex = name.substr(dot + 2, q - dot - 2);
        std::string_view rest = name.substr(end + 8);
        return Digits(name.substr(0, dot)) && !hex.empty()
            && hex.find_first_not_of("0123456789abcdef") == std::string_view::npos
            && Digits(name.substr(q + 1, end - q - 1)) && (rest.empty() || (rest[0] == '_' && Digits(rest.substr(1))));
    }

} // namespace

bool IsMaildirMessageName(const std::string& name)
{
    std::string_view view = name;
    if (view.starts_with(".")) {
        // One dotted folder is dropped, ".Sub/cur/x" becoming "cur/x"; with a second one the test
        // for "cur/" fails.
        size_t slash = view.find('/');
        if (slash == std::string_view::npos || view.substr(1, slash - 1).find('/') != std::string_view::npos) {
            return false;
        }
        view = view.substr(slash + 1);
    }
    bool cur = view.starts_with("cur/");
    if (!cur && !view.starts_with("tmp/")) {
        return false;
    }
    view = view.substr(4);
    if (cur) {
        // Nothing may follow ":2,", so a message that has since been given a flag, as in ":2,S",
        // is no longer taken for the run's.
        if (!view.ends_with(":2,")) {
            return false;
        }
        view = view.substr(0, view.size() - 3);
    }
    return view.find_first_of("/\\") == std::string_view::npos && IsMaildirStem(view);
}

bool IsMessageOutputName(const std::string& name)
{
    if (IsMessageFileName(name)) {
        return true;
    }
    std::string_view view = name;
    if (!view.ends_with(".eml") || name.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    size_t dash = view.find(" - ");
    // Demands at least one character between " - " and ".eml": "undated - .eml" has 14 characters
    // and 7 + 3 + 4 is 14, so it is refused.
    if (dash == std::string_view::npos || dash + 3 + 4 >= view.size()) {
        return false;
    }
    std::string_view date = view.substr(0, dash);
    return date == "undated" || IsNameDate(date);
}

bool IsOwnOutputName(const std::string& name, const std::string& mailboxes)
{
    // Maildir names hold a slash, so they must be asked about before names with separators are
    // refused.
    if (IsMessageOutputName(name) || name == "index.csv" || IsMaildirMessageName(name)) {
        return true;
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    std::string_view view = name;
    // A .pst is named after a mailbox, a folder given or the output folder: any name of one.
    if (view.size() > 4 && view.ends_with(".pst")) {
        return true;
    }
    for (std::string_view suffix : { std::string_view(".mbox"), std::string_view(".index.csv") }) {
        if (view.size() > suffix.size() && view.ends_with(suffix)) {
            return IsStemOfAny(view.substr(0, view.size() - suffix.size()), mailboxes);
        }
    }
    return false;
}

} // namespace vantrel
