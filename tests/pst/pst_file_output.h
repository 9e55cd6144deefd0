#pragma once

#include <cstdio>
#include <string>

#include "pst/pst_output.h"

namespace vantrel::pst {

// A test's output: a plain file through stdio, enough for the readers to read back.
class StdioPstOutput : public IPstOutput {
public:
    explicit StdioPstOutput(const std::string& path)
        : file_(std::fopen(path.c_str(), "wb+"))
    {
    }
    ~StdioPstOutput() override
    {
        if (file_)
            std::fclose(file_);
    }
    StdioPstOutput(const StdioPstOutput&) = delete;
    StdioPstOutput& operator=(const StdioPstOutput&) = delete;

    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        return file_ && std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0
            && std::fwrite(data, 1, size, file_) == size;
    }

private:
    std::FILE* file_;
};

} // namespace vantrel::pst
