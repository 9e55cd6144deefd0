/*
 * Puts test mailboxes on disk and reads files back, makes message text that repeats exactly for
 * the same seed, and gives a test a folder that goes with the object. Failures to read, write or
 * make the folder throw, while the cleanup at the end stays silent.
 */
#include "support/mailbox_builder.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vantrel::testing {

void MailboxBuilder::Save(const std::filesystem::path& path) const
{
    WriteFile(path, bytes_);
}

std::vector<size_t> Consecutive(size_t first, size_t count)
{
    std::vector<size_t> places;
    for (size_t i = 0; i < count; ++i) {
        places.push_back(first + i * kChunk);
    }
    return places;
}

std::string MessageText(size_t size, unsigned seed)
{
    std::string header = "Subject: message " + std::to_string(seed) + "\r\n\r\n";
    std::string text;
    // Unsigned arithmetic wraps at 2^32, so a seed gives the same text on every platform. Seed 0
    // starts at 1, the first step makes 1015568748, its top byte is 60, and 60 % 26 = 8 gives 'i'.
    // The top byte is used because the low bits of such a generator repeat quickly.
    uint32_t state = seed * 2654435761u + 1;
    while (text.size() < size) {
        if (text.size() < header.size()) {
            text += header[text.size()];
            continue;
        }
        state = state * 1664525u + 1013904223u;
        text += static_cast<char>('a' + (state >> 24) % 26);
    }
    return text;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too: the write above does nothing on a stream that has already
    // failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

TempFolder::TempFolder()
{
    // A name no other test holds: creating the folder fails when it exists already.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = "vantrel-test-" + std::to_string(random()) + std::to_string(random());
        std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        // False means the name is taken and another is tried; other errors throw at once.
        if (std::filesystem::create_directory(path)) {
            path_ = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Owner rights come back first, since a test may have taken them and the removal needs them.
    // The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::List() const
{
    return ListFolder(path_);
}

std::vector<std::string> ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator promises no order, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vantrel::testing
