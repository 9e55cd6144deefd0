#pragma once

#include "engine/chain_io.h"
#include "engine/file_api.h"
#include "engine/message_sink.h"
#include "engine/run_observer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// The recovery engine: scans a mailbox for message chunks, finds the first chunk of every
// chain, and hands each chain's data to a message sink. One engine serves one run at a
// time; every scan starts from a clean state. Damage is data: a broken chain ends its
// message quietly and the outcomes tell the owner.
class CDbx {
public:
    static constexpr uint32_t kChunkCapacity = 8'388'608;
    static constexpr uint32_t kHeadReserve = 8'192;
    static constexpr int kReadTries = 4; // a failed read is tried again at most three times

    // Null when memory for the chunk tables cannot be had.
    static std::unique_ptr<CDbx> Create(FileApi& files = PlatformFiles());
    ~CDbx();

    CDbx(const CDbx&) = delete;
    CDbx& operator=(const CDbx&) = delete;

    void SetOwner(RunObserver* owner);
    // Forgets the last run's tables and counts; every scan does so too.
    void Reset() { ClearTables(); }
    void SetStopToken(std::stop_token stop) { stopToken_ = std::move(stop); }
    // Scan a file that lacks the mailbox signature as well.
    void SetRequireSignature(bool require) { requireSignature_ = require; }
    // FindChainHeads adds the first chunk of every loop without a head to the heads, after the
    // others, so that the extraction writes those loops as messages too.
    void SetHeadsForLoops(bool add) { headsForLoops_ = add; }

    // The mailbox stays open and held from OpenInput to CloseInput, across all phases.
    bool OpenInput(const std::string& path, FileError* error = nullptr);
    void CloseInput();
    bool InputStamp(FileStamp* stamp) const;
    // True when the open mailbox begins with the signature; a failed read says why.
    bool HasSignature(FileError* error = nullptr) const;

    // Scan: record every chunk header at a multiple of 4 below 2 GiB. ScanFile opens the
    // mailbox when it is not open yet and leaves it open for the extraction.
    bool ScanFile(const std::string& path);
    void ScanChunks();
    // Records one chunk found at `offset` that names `link` as its next; past the tables'
    // capacity it only marks them full.
    void RecordChunk(uint32_t offset, uint32_t link)
    {
        if (chunkCount_ == kChunkCapacity) {
            tablesFull_ = true;
            return;
        }
        chunkOffsets_[chunkCount_] = offset;
        chunkLinks_[chunkCount_] = link;
        ++chunkCount_;
    }

    // Analysis: a chunk that no recorded chunk names as its successor starts a chain. A chain
    // that comes back on itself with no such chunk leading into it is a loop without a head.
    void SortLinks();
    void FindChainHeads();
    bool IsLinked(uint32_t offset) const;
    void AddHead(uint32_t offset);

    // Extraction from the open mailbox: one message per head, in the order of `heads`.
    void RecoverAll(MessageSink& sink);
    MessageOutcome RecoverMessage(MessageSink& sink, uint32_t index, uint32_t offset);

    uint32_t chunkCount() const { return chunkCount_; }
    uint32_t headCount() const { return static_cast<uint32_t>(heads_.size()); }
    uint32_t recoveredCount() const { return recoveredCount_; }
    std::span<const uint32_t> chunkOffsets() const { return { chunkOffsets_.get(), chunkCount_ }; }
    std::span<const uint32_t> chunkLinks() const { return { chunkLinks_.get(), chunkCount_ }; }
    std::span<const uint32_t> heads() const { return heads_; }
    // The loops without a head that FindChainHeads found: how many, and their chunks.
    uint32_t loopCount() const { return static_cast<uint32_t>(loopStarts_.size()); }
    uint32_t loopChunkCount() const { return loopChunkCount_; }
    bool tablesFull() const { return tablesFull_; }
    uint64_t fileSize() const { return fileSize_; }
    bool outputFull() const { return outputFull_; }

private:
    explicit CDbx(FileApi& files);
    bool StopRequested() const { return stopToken_.stop_requested(); }
    void ClearTables();
    void ScanWindow(const unsigned char* window, uint32_t windowStart, uint32_t positions);
    void ScanPosition(const unsigned char* window, uint32_t windowStart, uint32_t index);
    MessageOutcome FollowChain(MessageSink& sink, uint32_t offset, MessageReport* report);
    void MapSuccessors();
    void FindLoops();

    FileApi& files_;
    RunObserver* owner_;
    std::stop_token stopToken_;
    bool requireSignature_ = true;
    bool headsForLoops_ = false;
    FileHandle inputFile_ = kInvalidHandle;
    uint64_t fileSize_ = 0;
    std::unique_ptr<uint32_t[]> chunkOffsets_; // kChunkCapacity entries, ascending
    std::unique_ptr<uint32_t[]> chunkLinks_; // kChunkCapacity entries; sorted by SortLinks
    uint32_t chunkCount_ = 0;
    bool tablesFull_ = false;
    std::vector<uint32_t> heads_; // grows past kHeadReserve: no chain is dropped
    std::vector<uint32_t> successors_; // chunk index to its successor's, from MapSuccessors to FindLoops
    std::vector<uint32_t> loopStarts_; // the first chunk in file order of each loop without a head
    uint32_t loopChunkCount_ = 0;
    uint32_t recoveredCount_ = 0;
    bool outputFull_ = false;
    std::unique_ptr<ChainTools> extraction_; // lives while the extraction runs
};

} // namespace vantrel
