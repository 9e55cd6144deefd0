/*
 * Holds the engine's memory and its one open mailbox. Create hands out an engine only when both
 * chunk tables and the room for the heads were obtained, so the phases need not check them.
 * OpenInput replaces any mailbox still open, and the handle then serves every phase until
 * CloseInput, which the destructor calls too.
 */
#include "engine/cdbx.h"

#include "engine/dbx_format.h"

#include <new>

namespace vantrel {
namespace {

    // Stands in until the creator names the real owner.
    class SilentOwner final : public RunObserver { };

    // Shared by all engines, so owner_ is never null and the phases call it unchecked.
    SilentOwner silentOwner;

} // namespace

CDbx::CDbx(FileApi& files)
    : files_(files)
    , owner_(&silentOwner)
    , chunkOffsets_(new (std::nothrow) uint32_t[kChunkCapacity])
    , chunkLinks_(new (std::nothrow) uint32_t[kChunkCapacity])
{
}

std::unique_ptr<CDbx> CDbx::Create(FileApi& files)
{
    std::unique_ptr<CDbx> engine(new (std::nothrow) CDbx(files));
    // Each table takes 8,388,608 entries of 4 bytes, 32 MiB. A failed allocation left a null
    // pointer, caught here.
    if (!engine || !engine->chunkOffsets_ || !engine->chunkLinks_) {
        return nullptr;
    }
    AdviseLargeTable(engine->chunkOffsets_.get(), kChunkCapacity * sizeof(uint32_t));
    AdviseLargeTable(engine->chunkLinks_.get(), kChunkCapacity * sizeof(uint32_t));
    try {
        engine->heads_.reserve(kHeadReserve);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return engine;
}

CDbx::~CDbx()
{
    CloseInput();
}

void CDbx::SetOwner(RunObserver* owner)
{
    owner_ = owner != nullptr ? owner : &silentOwner;
}

bool CDbx::OpenInput(const std::string& path, FileError* error)
{
    if (StopRequested()) {
        return false; // a stopped run begins no phase: it opens nothing
    }
    // Closed first: if the new file cannot be opened, none is open afterwards.
    CloseInput();
    uint64_t size = 0;
    inputFile_ = files_.OpenInput(path, &size, error);
    if (inputFile_ == kInvalidHandle) {
        return false;
    }
    fileSize_ = size;
    return true;
}

void CDbx::CloseInput()
{
    // The extraction tools were made on this handle, so they go before it is closed.
    extraction_.reset();
    if (inputFile_ != kInvalidHandle) {
        files_.Close(inputFile_);
        inputFile_ = kInvalidHandle;
    }
}

bool CDbx::InputStamp(FileStamp* stamp) const
{
    return inputFile_ != kInvalidHandle && files_.Stamp(inputFile_, stamp);
}

bool CDbx::HasSignature(FileError* error) const
{
    unsigned char signature[4] = {};
    uint32_t got = 0;
    if (inputFile_ == kInvalidHandle || !files_.ReadAt(inputFile_, 0, signature, sizeof signature, &got)) {
        if (error != nullptr) {
            *error = FileError::Io;
        }
        return false;
    }
    // A file shorter than 4 bytes is simply not a mailbox: false, with `error` untouched.
    return got == sizeof signature && LoadLe32(signature) == kMailboxSignature;
}

void CDbx::ClearTables()
{
    // A count of 0 is enough to forget the chunks; the tables stay allocated for the next scan.
    chunkCount_ = 0;
    tablesFull_ = false;
    heads_.clear();
    successors_ = {};
    loopStarts_.clear();
    loopChunkCount_ = 0;
    recoveredCount_ = 0;
    outputFull_ = false;
}

void CDbx::AddHead(uint32_t offset)
{
    heads_.push_back(offset);
}

} // namespace vantrel
