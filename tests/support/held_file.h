#pragma once

#include <cstdint>
#include <filesystem>

namespace vantrel::testing {

// Another program's hold on a file, as this platform knows it: an exclusive lock on POSIX,
// a handle that shares nothing on Windows.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Held() const { return handle_ != -1; }

private:
    intptr_t handle_ = -1;
};

} // namespace vantrel::testing
