#pragma once

#include "engine/chain_io.h"
#include "engine/dbx_owner.h"
#include "engine/file_api.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// One recovery run: scan a mailbox for message chunks, find the first chunk of every
// chain, and write each chain as mail_N.eml. Operations that can fail return false and
// report nothing else; the counts tell the outcome.
class CDbx {
public:
    static constexpr uint32_t kChunkCapacity = 8'388'608;
    static constexpr uint32_t kHeadReserve = 8'192;
    static constexpr int kReadTries = 4;  // a failed read is tried again at most three times

    // Null when memory for the chunk tables cannot be had.
    static std::unique_ptr<CDbx> Create(FileApi& files = PlatformFiles());
    virtual ~CDbx();

    CDbx(const CDbx&) = delete;
    CDbx& operator=(const CDbx&) = delete;

    bool OpenInput(const std::string& path);
    void CloseInput();
    bool OpenOutput(const std::string& path);
    void CloseOutput();

    // Scan: record every chunk header at a multiple of 4 below 2 GiB.
    int ScanFile(const std::string& path);
    int ScanChunks();

    // Analysis: a chunk that no recorded chunk names as its successor starts a chain.
    void SortLinks();
    void FindChainHeads();
    bool IsLinked(uint32_t offset) const;
    void AddHead(uint32_t offset);

    // Extraction: one message file per head, named after its index in `heads`.
    int RecoverAll(const std::string& path);
    int RecoverMessage(const std::string& name, uint32_t offset);

    FileHandle inputFile = kInvalidHandle;
    FileHandle outputFile = kInvalidHandle;
    uint32_t recoveredCount = 0;
    uint32_t headCount = 0;
    std::vector<uint32_t> heads;            // grows past kHeadReserve: no chain is dropped
    std::unique_ptr<uint32_t[]> chunkOffsets;  // kChunkCapacity entries, ascending
    std::unique_ptr<uint32_t[]> chunkLinks;    // kChunkCapacity entries; sorted by SortLinks
    uint32_t chunkCount = 0;
    uint32_t fileSizeLow = 0;
    uint32_t fileSizeHigh = 0;
    uint32_t lastWindow = 0;
    IDbxOwner* owner;

    std::stop_token stopToken;               // every phase ends promptly once a stop is requested
    std::string outputFolder;                // where message files go; empty: the current directory
    bool tablesFull = false;                 // the scan found more chunks than the tables hold
    std::vector<uint32_t> incompleteMessages;  // indexes of heads whose chain did not reach its end

private:
    explicit CDbx(FileApi& files);
    bool StopRequested() const { return stopToken.stop_requested(); }
    void ScanWindow(const unsigned char* window, uint32_t windowStart, uint32_t positions);
    void ScanPosition(const unsigned char* window, uint32_t windowStart, uint32_t index);
    void RecordChunk(uint32_t offset, uint32_t link)
    {
        if (chunkCount == kChunkCapacity) {
            tablesFull = true;
            return;
        }
        chunkOffsets[chunkCount] = offset;
        chunkLinks[chunkCount] = link;
        ++chunkCount;
    }
    std::string MessagePath(const std::string& name) const;

    FileApi& files_;
    std::unique_ptr<ChainTools> extraction_;  // lives while RecoverAll holds the mailbox
};

// The name of the message file for head `index`: mail_0.eml, mail_1.eml, ...
std::string MessageFileName(uint32_t index);

} // namespace vantrel
