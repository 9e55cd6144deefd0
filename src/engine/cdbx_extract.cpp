#include "engine/cdbx.h"

#include "engine/dbx_format.h"

namespace vantrel {

void CDbx::RecoverAll(MessageSink& sink)
{
    recoveredCount_ = 0;
    outputFull_ = false;
    if (inputFile_ == kInvalidHandle || StopRequested()) {
        return;
    }
    extraction_ = std::make_unique<ChainTools>(files_, inputFile_, kReadTries);
    owner_->SetProgressRange(0, static_cast<int>(headCount()));
    for (uint32_t i = 0; i < headCount() && !StopRequested(); ++i) {
        if (RecoverMessage(sink, i, heads_[i]) == MessageOutcome::Complete) {
            ++recoveredCount_;
        }
        owner_->SetProgressPos(static_cast<int>(i + 1));
    }
    extraction_.reset();
}

// Once a message has run out of space, the later ones are not begun: a full disk would only
// take empty files.
MessageOutcome CDbx::RecoverMessage(MessageSink& sink, uint32_t index, uint32_t offset)
{
    MessageReport report { index, offset };
    if (StopRequested()) {
        return MessageOutcome::Stopped; // begins no message file
    }
    if (outputFull_) {
        report.outcome = MessageOutcome::OutputFull;
    } else if (!sink.Begin(index, offset, &report.error)) {
        report.outcome = MessageOutcome::CannotCreate;
        outputFull_ = report.error == FileError::NoSpace;
    } else {
        if (!extraction_) {
            extraction_ = std::make_unique<ChainTools>(files_, inputFile_, kReadTries);
        }
        report.outcome = FollowChain(sink, offset, &report);
        EndMessage(sink, &report);
    }
    owner_->MessageEnded(report);
    return report.outcome;
}

// A stop lets the message being written run to its end: a message cut short would be left
// under its normal name as if it were whole.
MessageOutcome CDbx::FollowChain(MessageSink& sink, uint32_t offset, MessageReport* report)
{
    ChainTools& chain = *extraction_;
    chain.visited.Clear();
    for (uint32_t current = offset;;) {
        if (!chain.visited.Insert(current)) {
            report->chainBreak = ChainBreak::Loop;
            return MessageOutcome::ChainBroken;
        }
        const unsigned char* chunk = chain.reader.Chunk(current, &report->chainBreak);
        if (chunk == nullptr) {
            return MessageOutcome::ChainBroken;
        }
        ChunkHeader header = LoadChunkHeader(chunk);
        if (!IsChainChunk(header, current)) {
            report->chainBreak = ChainBreak::BadChunk;
            return MessageOutcome::ChainBroken;
        }
        if (!sink.Append(chunk + kChunkHeaderSize, header.dataLength, &report->error)) {
            return MessageOutcome::WriteFailed;
        }
        current = header.nextOffset;
        if (current == 0) {
            return MessageOutcome::Complete;
        }
    }
}

// A message whose bytes could not all be stored counts as failed, however its chain ended.
void CDbx::EndMessage(MessageSink& sink, MessageReport* report)
{
    FileError error = FileError::None;
    if (!sink.End(report->outcome, &report->bytes, &error) && report->outcome != MessageOutcome::WriteFailed) {
        report->outcome = MessageOutcome::WriteFailed;
        report->error = error;
    }
    if (report->outcome == MessageOutcome::WriteFailed && report->error == FileError::NoSpace) {
        outputFull_ = true;
    }
    if (report->outcome == MessageOutcome::WriteFailed && !sink.Created()) {
        report->outcome = MessageOutcome::CannotCreate;
    }
}

} // namespace vantrel
