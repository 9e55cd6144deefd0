#include "engine/cdbx.h"

#include "engine/message_queue.h"
#include "engine/message_writer.h"

#include <system_error>
#include <thread>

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
    MessageWriter writer(sink, *owner_, stopToken_);
    if (!writerThread_ || files_.CallsFromOneThread() || !RecoverOverlapped(writer)) {
        for (uint32_t i = 0; i < headCount() && RecoverMessage(writer, i, heads_[i]); ++i) { }
    }
    recoveredCount_ = writer.Recovered();
    outputFull_ = writer.OutputFull();
    extraction_.reset();
}

// One message on this thread: its file is begun before its chain is read, so a message whose
// file cannot be made costs no read. False once a stop came.
bool CDbx::RecoverMessage(MessageWriter& writer, uint32_t index, uint32_t offset)
{
    MessageWriter::Start start = writer.Begin(index, offset);
    if (start == MessageWriter::Start::Write) {
        ChainBreak why = ChainBreak::None;
        MessageOutcome walked = WalkChain(*extraction_, offset, &why,
            [&writer](const unsigned char* data, uint32_t count) { return writer.Piece(data, count); });
        writer.End(walked, why);
    }
    return start != MessageWriter::Start::Stopped;
}

// The chains are followed on this thread while another writes the messages: the files are
// made, written and closed in the same order and with the same outcomes as on one thread,
// and a stop is seen by the writer between messages. False when no thread could be had.
bool CDbx::RecoverOverlapped(MessageWriter& writer)
{
    MessageQueue queue;
    std::thread writing;
    try {
        writing = std::thread(WriteQueued, std::ref(queue), std::ref(writer));
    } catch (const std::system_error&) {
        return false;
    }
    for (uint32_t i = 0; i < headCount() && !StopRequested() && queue.BeginMessage(i, heads_[i]); ++i) {
        ChainBreak why = ChainBreak::None;
        MessageOutcome walked = MessageOutcome::Complete;
        if (!writer.OutputFull()) { // it would not be begun: its chain needs no reading
            walked = WalkChain(*extraction_, heads_[i], &why,
                [&queue](const unsigned char* data, uint32_t count) { return queue.Add(data, count); });
        }
        if (!queue.EndMessage(walked, why)) {
            break;
        }
    }
    queue.Finish();
    writing.join();
    return true;
}

void CDbx::WriteQueued(MessageQueue& queue, MessageWriter& writer)
{
    MessageWriter::Start start = MessageWriter::Start::Skipped;
    while (MessageQueue::Block* block = queue.Next()) {
        if (block->first) {
            start = writer.Begin(block->index, block->head);
        }
        if (start == MessageWriter::Start::Stopped) {
            queue.Done(block);
            queue.Quit();
            return;
        }
        if (start == MessageWriter::Start::Write) {
            if (!block->bytes.empty()) {
                writer.Piece(block->bytes.data(), static_cast<uint32_t>(block->bytes.size()));
            }
            if (block->last) {
                writer.End(block->walked, block->why);
            }
        }
        queue.Done(block);
    }
}

void EndMessage(MessageSink& sink, MessageReport* report)
{
    FileError error = FileError::None;
    if (!sink.End(report->outcome, &report->bytes, &error) && report->outcome != MessageOutcome::WriteFailed) {
        report->outcome = MessageOutcome::WriteFailed;
        report->error = error;
    }
    if (report->outcome == MessageOutcome::WriteFailed && !sink.Created()) {
        report->outcome = MessageOutcome::CannotCreate;
    }
}

} // namespace vantrel
