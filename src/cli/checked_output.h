#pragma once

#include <cstdio>
#include <iosfwd>
#include <streambuf>

namespace vantrel {

// Standard output as a stream buffer that keeps the reason of its first failed write, so
// that a full disk can be told from a reader that went away.
class CheckedOutput final : public std::streambuf {
public:
    explicit CheckedOutput(std::FILE* file)
        : file_(file)
    {
    }

    // The errno of the first write that failed, or 0.
    int Error() const { return error_; }
    // True when the first write that failed met a pipe whose reader had gone.
    bool ReaderGone() const { return readerGone_; }

    // Flushes what is buffered; `code` as it is when every byte arrived or the reader went
    // away, else 1 (unless already worse) with the reason on `err`.
    int Finish(int code, std::ostream& err);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool Note(bool ok);

    std::FILE* file_;
    int error_ = 0;
    bool readerGone_ = false;
};

} // namespace vantrel
