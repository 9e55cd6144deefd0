#pragma once

#include <string>

namespace vantrel {

// A folder of this process under the user's temporary folder, for messages handed to a mail
// program. Made on first use; removed when it ends, once the model has taken its files back.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's path in UTF-8; empty when it cannot be made.
    std::string Path();

private:
    std::wstring path_;
    bool made_ = false;
};

} // namespace vantrel
