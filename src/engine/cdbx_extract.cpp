#include "engine/cdbx.h"

#include "engine/dbx_format.h"

namespace vantrel {


int CDbx::RecoverAll(const std::string& path)
{
    if (!OpenInput(path)) {
        return 0;
    }
    recoveredCount = 0;
    incompleteMessages.clear();
    extraction_ = std::make_unique<ChainTools>(files_, inputFile, kReadTries);
    owner->SetProgressRange(0, static_cast<int>(headCount));
    int result = 0;
    for (uint32_t i = 0; i < headCount && !StopRequested(); ++i) {
        result = RecoverMessage(MessageFileName(i), heads[i]);
        if (result == 1) {
            ++recoveredCount;
        } else {
            incompleteMessages.push_back(i);
        }
        owner->SetProgressPos(static_cast<int>(i + 1));
    }
    extraction_.reset();
    CloseInput();
    return result;
}

int CDbx::RecoverMessage(const std::string& name, uint32_t offset)
{
    if (!OpenOutput(MessagePath(name))) {
        return 0;
    }
    if (!extraction_ || extraction_->input != inputFile) {
        extraction_ = std::make_unique<ChainTools>(files_, inputFile, kReadTries);
    }
    ChainTools& chain = *extraction_;
    chain.writer.Start(outputFile);
    chain.visited.Clear();
    int result = 0;
    uint32_t current = offset;
    while (!StopRequested() && chain.visited.Insert(current)) {
        const unsigned char* chunk = chain.reader.Chunk(current);
        if (chunk == nullptr) {
            break;
        }
        ChunkHeader header = LoadChunkHeader(chunk);
        if (!IsChainChunk(header, current) ||
            !chain.writer.Append(chunk + kChunkHeaderSize, header.dataLength)) {
            break;
        }
        current = header.nextOffset;
        if (current == 0) {
            result = 1;
            break;
        }
    }
    if (!chain.writer.Finish()) {
        result = 0;
    }
    CloseOutput();
    return result;
}

} // namespace vantrel
