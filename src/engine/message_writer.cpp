/*
 * Carries one message at a time from Begin through Piece to End, with its report and failure flag
 * held between the calls. Piece and End belong to a message whose Begin gave Write. A message that
 * Begin turns down and one that End closes both pass through Ended, which informs the owner.
 */
#include "engine/message_writer.h"

namespace vantrel {

MessageWriter::MessageWriter(MessageSink& sink, RunObserver& owner, std::stop_token stop)
    : sink_(sink)
    , owner_(owner)
    , stop_(std::move(stop))
{
}

MessageWriter::Start MessageWriter::Begin(uint32_t index, uint32_t head)
{
    if (stop_.stop_requested()) {
        return Start::Stopped; // begins no message file
    }
    report_ = MessageReport { index, head };
    failed_ = false;
    if (OutputFull()) {
        report_.outcome = MessageOutcome::OutputFull;
    } else if (!sink_.Begin(index, head, &report_.error)) {
        report_.outcome = MessageOutcome::CannotCreate;
    } else {
        return Start::Write;
    }
    Ended();
    return Start::Skipped;
}

bool MessageWriter::Piece(const unsigned char* data, uint32_t count)
{
    // The short circuit spares the sink further calls after its first failure, so a later piece
    // cannot overwrite that error.
    failed_ = failed_ || !sink_.Append(data, count, &report_.error);
    return !failed_;
}

MessageOutcome MessageWriter::End(MessageOutcome walked, ChainBreak why)
{
    report_.outcome = failed_ ? MessageOutcome::WriteFailed : walked;
    report_.chainBreak = failed_ ? ChainBreak::None : why;
    EndMessage(sink_, &report_);
    Ended();
    return report_.outcome;
}

void MessageWriter::Ended()
{
    if (report_.error == FileError::NoSpace) {
        outputFull_.store(true, std::memory_order_relaxed);
    }
    if (report_.outcome == MessageOutcome::Complete) {
        ++recovered_;
    }
    owner_.MessageEnded(report_);
    owner_.SetProgressPos(static_cast<int>(report_.index + 1));
}

} // namespace vantrel
