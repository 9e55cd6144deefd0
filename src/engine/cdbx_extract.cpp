/*
 * Writes one message per head: RecoverAll goes through the heads, RecoverMessage opens the sink,
 * follows the chain and closes the sink, and the owner is told the outcome. Running out of space
 * is remembered in outputFull_ across messages, while a stop is looked at only between them.
 */
#include "engine/cdbx.h"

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
    // A full output does not end this loop: each later head is still reported, as OutputFull.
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
        // Returns without telling the owner, since this message was never begun.
        return MessageOutcome::Stopped; // begins no message file
    }
    if (outputFull_) {
        report.outcome = MessageOutcome::OutputFull;
    } else if (!sink.Begin(index, offset, &report.error)) {
        report.outcome = MessageOutcome::CannotCreate;
        outputFull_ = report.error == FileError::NoSpace;
    } else {
        // Needed when a message is recovered without RecoverAll; the tools then stay until
        // CloseInput.
        if (!extraction_) {
            extraction_ = std::make_unique<ChainTools>(files_, inputFile_, kReadTries);
        }
        report.outcome = FollowChain(sink, offset, &report);
        EndMessage(sink, &report);
        // Read after EndMessage, because space may run out only when the sink finishes the file.
        outputFull_ = report.error == FileError::NoSpace;
    }
    owner_->MessageEnded(report);
    return report.outcome;
}

// A stop lets the message being written run to its end.
MessageOutcome CDbx::FollowChain(MessageSink& sink, uint32_t offset, MessageReport* report)
{
    return WalkChain(
        *extraction_, offset, &report->chainBreak, [&sink, report](const unsigned char* data, uint32_t count) {
            return sink.Append(data, count, &report->error);
        });
}

void EndMessage(MessageSink& sink, MessageReport* report)
{
    FileError error = FileError::None;
    // End is called whatever the outcome. If the message had already failed, its first error is
    // kept, being the cause.
    if (!sink.End(report->outcome, &report->bytes, &error) && report->outcome != MessageOutcome::WriteFailed) {
        report->outcome = MessageOutcome::WriteFailed;
        report->error = error;
    }
    // With no file created, the report must say "could not be created", not "could not be
    // written".
    if (report->outcome == MessageOutcome::WriteFailed && !sink.Created()) {
        report->outcome = MessageOutcome::CannotCreate;
    }
}

} // namespace vantrel
