#include "engine/cdbx.h"

#include <new>

namespace vantrel {
namespace {

    // Stands in until the creator names the real owner.
    class SilentOwner final : public IDbxOwner {
    public:
        void SetProgressRange(int /*min*/, int /*max*/) override {}
        void SetProgressPos(int /*pos*/) override {}
    };

    SilentOwner silentOwner;

} // namespace

CDbx::CDbx(FileApi& files)
    : chunkOffsets(new(std::nothrow) uint32_t[kChunkCapacity])
    , chunkLinks(new(std::nothrow) uint32_t[kChunkCapacity])
    , owner(&silentOwner)
    , files_(files)
{
}

std::unique_ptr<CDbx> CDbx::Create(FileApi& files)
{
    std::unique_ptr<CDbx> engine(new (std::nothrow) CDbx(files));
    if (!engine || !engine->chunkOffsets || !engine->chunkLinks) {
        return nullptr;
    }
    AdviseLargeTable(engine->chunkOffsets.get(), kChunkCapacity * sizeof(uint32_t));
    AdviseLargeTable(engine->chunkLinks.get(), kChunkCapacity * sizeof(uint32_t));
    try {
        engine->heads.reserve(kHeadReserve);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return engine;
}

CDbx::~CDbx()
{
    CloseInput();
    CloseOutput();
}

bool CDbx::OpenInput(const std::string& path)
{
    if (StopRequested()) {
        return false;  // a stopped run begins no phase: it opens nothing
    }
    uint64_t size = 0;
    inputFile = files_.OpenInput(path, &size);
    if (inputFile == kInvalidHandle) {
        return false;
    }
    fileSizeLow = static_cast<uint32_t>(size);
    fileSizeHigh = static_cast<uint32_t>(size >> 32);
    return true;
}

void CDbx::CloseInput()
{
    if (inputFile != kInvalidHandle) {
        files_.Close(inputFile);
        inputFile = kInvalidHandle;
    }
}

bool CDbx::OpenOutput(const std::string& path)
{
    outputFile = files_.OpenOutput(path);
    return outputFile != kInvalidHandle;
}

void CDbx::CloseOutput()
{
    if (outputFile != kInvalidHandle) {
        files_.Close(outputFile);
        outputFile = kInvalidHandle;
    }
}

void CDbx::AddHead(uint32_t offset)
{
    heads.push_back(offset);
    headCount = static_cast<uint32_t>(heads.size());
}

std::string CDbx::MessagePath(const std::string& name) const
{
    if (outputFolder.empty()) {
        return name;
    }
    return outputFolder.back() == '/' ? outputFolder + name : outputFolder + '/' + name;
}

std::string MessageFileName(uint32_t index)
{
    return "mail_" + std::to_string(index) + ".eml";
}

} // namespace vantrel
