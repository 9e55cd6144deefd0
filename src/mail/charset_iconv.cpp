/*
 * Converts mail text to UTF-8 through the system's iconv. CanonicalCharset first resolves the
 * charset name; UTF-8 input is then only validated, and other charsets go through a descriptor
 * that lives for one call. Feed runs twice on that descriptor, over the input and then to flush,
 * and both runs append to one growing buffer. The caller's string is written only once both have
 * succeeded.
 */
#include "mail/charset.h"
#include "mail/utf8.h"

#include <cerrno>
#include <iconv.h>

namespace vantrel {

namespace {

    // Closes the descriptor however the conversion ends.
    class IconvHandle {
    public:
        explicit IconvHandle(const std::string& from)
            : handle_(iconv_open("UTF-8", from.c_str()))
        {
        }
        ~IconvHandle()
        {
            // iconv_open reports failure as (iconv_t)-1, which is no descriptor to close.
            if (Valid())
                iconv_close(handle_);
        }
        // A copy would close the same descriptor a second time.
        IconvHandle(const IconvHandle&) = delete;
        IconvHandle& operator=(const IconvHandle&) = delete;

        bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
        iconv_t Get() const { return handle_; }

    private:
        iconv_t handle_;
    };

    // Runs `*inBytes` bytes through iconv, growing `converted` as needed; a null `in` flushes
    // the state that stateful encodings keep.
    bool Feed(iconv_t handle, char** in, size_t* inBytes, std::string* converted, size_t* used)
    {
        while (true) {
            // Ten input bytes come with a buffer of 36, under 64 free, so it grows to 36 * 2 + 64
            // = 136 before the first call.
            if (converted->size() - *used < 64)
                converted->resize(converted->size() * 2 + 64);
            // Taken afresh in each round, since resize may move the buffer.
            char* outStart = converted->data() + *used;
            char* outPos = outStart;
            size_t outLeft = converted->size() - *used;
            const size_t result = iconv(handle, in, inBytes, &outPos, &outLeft);
            *used += static_cast<size_t>(outPos - outStart);
            if (result != static_cast<size_t>(-1))
                return true;
            // E2BIG means only that the output is full: iconv has moved `in` past what it
            // converted, so the next round goes on from there. An invalid or cut-off sequence ends
            // the conversion.
            if (errno != E2BIG)
                return false;
        }
    }

} // namespace

bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string* out)
{
    const std::string_view canonical = CanonicalCharset(charset);
    if (canonical.empty())
        return false;
    if (canonical == "UTF-8") {
        if (!IsValidUtf8(bytes))
            return false;
        out->assign(bytes);
        return true;
    }
    IconvHandle handle { std::string(canonical) };
    if (!handle.Valid())
        return false;
    // iconv wants a pointer to non-const input, so it gets a copy.
    std::string input(bytes);
    char* in = input.data();
    size_t inBytes = input.size();
    std::string converted(input.size() * 2 + 16, '\0');
    size_t used = 0;
    if (!Feed(handle.Get(), &in, &inBytes, &converted, &used)
        || !Feed(handle.Get(), nullptr, nullptr, &converted, &used))
        return false;
    converted.resize(used);
    *out = std::move(converted);
    return true;
}

} // namespace vantrel
