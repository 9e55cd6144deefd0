#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

inline constexpr uint32_t kSignature = 0xFE12ADCF;
inline constexpr uint32_t kChunk = 528;

// Builds a mailbox file byte by byte: the signature at 0, then chunks wherever a test
// puts them. Everything not written stays zero.
class MailboxBuilder {
public:
    explicit MailboxBuilder(size_t size = 32'792)
        : bytes_(size, 0)
    {
        Put32(0, kSignature);
    }

    MailboxBuilder& Put32(size_t at, uint32_t value)
    {
        Grow(at + 4);
        for (int i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        return *this;
    }

    // A chunk header at `at`; its data block gets `data` (cut to 512 bytes).
    MailboxBuilder& Chunk(size_t at, uint32_t next, const std::string& data, uint32_t self = UINT32_MAX,
        uint32_t blockSize = 512, uint32_t length = UINT32_MAX)
    {
        Put32(at, self == UINT32_MAX ? static_cast<uint32_t>(at) : self);
        Put32(at + 4, blockSize);
        Put32(at + 8, length == UINT32_MAX ? static_cast<uint32_t>(data.size()) : length);
        Put32(at + 12, next);
        Grow(at + kChunk);
        std::memcpy(bytes_.data() + at + 16, data.data(), std::min<size_t>(data.size(), 512));
        return *this;
    }

    // A chain of chunks at the given places, holding `text` in pieces of `piece` bytes.
    MailboxBuilder& Chain(const std::vector<size_t>& places, const std::string& text, size_t piece = 512)
    {
        for (size_t i = 0; i < places.size(); ++i) {
            uint32_t next = i + 1 < places.size() ? static_cast<uint32_t>(places[i + 1]) : 0;
            size_t from = std::min(text.size(), i * piece);
            Chunk(places[i], next, text.substr(from, std::min(piece, text.size() - from)));
        }
        return *this;
    }

    MailboxBuilder& Resize(size_t size)
    {
        bytes_.resize(size, 0);
        return *this;
    }

    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    std::vector<unsigned char>& Bytes() { return bytes_; }

    void Save(const std::filesystem::path& path) const;

private:
    void Grow(size_t size)
    {
        if (bytes_.size() < size) {
            bytes_.resize(size, 0);
        }
    }

    std::vector<unsigned char> bytes_;
};

// Consecutive chunk places from `first`, 528 bytes apart.
std::vector<size_t> Consecutive(size_t first, size_t count);

// Text of `size` bytes that differs with `seed`, so that mixed-up messages show.
std::string MessageText(size_t size, unsigned seed);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// A fresh, empty folder for one test, removed with it.
// The names of the entries in `folder`, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of the entries in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path path_;
};

} // namespace vantrel::testing
