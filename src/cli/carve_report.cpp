/*
 * Reports one image's carve twice over, as lines for the reader and as a JSON object, both filled
 * from the same result. PhaseBegins announces each phase while the carve runs; Finished then takes
 * the result and calls Groups, Copies, Totals and Failures in turn, each adding its part to the
 * lines, to `json_` or to `failed_`. Long lists of copies are cut short in the lines but stay
 * whole in the JSON. Counts that were not taken are left out or shown as a dash, so that they
 * cannot be mistaken for zero.
 */
#include "cli/carve_report.h"

#include "carve/carve_record.h"
#include "cli/json_text.h"
#include "cli/progress_bar.h"
#include "engine/eml_sink.h"
#include "front/run_texts.h"

#include <cstdio>
#include <ostream>

namespace vantrel {
namespace {

    // The keys from "complete" to "listedOnly" exist only for a measured group, and "folder" only
    // for a group that has one, so a reader of the JSON must expect them to be absent.
    nlohmann::json GroupJson(const GroupReport& group)
    {
        nlohmann::json json { { "shift", ShiftName(group.shift) }, { "shiftBytes", group.shift },
            { "chunks", group.chunks }, { "heads", group.heads }, { "signature", group.signature },
            { "truncated", group.truncated } };
        if (group.measured) {
            json.update(
                { { "complete", group.complete }, { "incomplete", group.incomplete }, { "copies", group.duplicates },
                    { "written", group.written }, { "failed", group.failed }, { "listedOnly", group.listedOnly } });
        }
        if (!group.folder.empty()) {
            PutPath(json, "folder", group.folder);
        }
        return json;
    }

    // A measured count of zero prints as a number; the dash is kept for a group that was not
    // measured.
    std::string Measured(const GroupReport& group, uint32_t count)
    {
        return group.measured ? Grouped(count) : "-";
    }

    std::string GroupLine(const GroupReport& group)
    {
        // snprintf cuts the columns to fit this buffer. The folder is added afterwards as a
        // string, so a long path is neither cut nor able to overrun it.
        char line[160];
        // The widths here belong to the heading that Groups prints; change both together.
        std::snprintf(line, sizeof line, "  @%-14s %10s %8s %9s %11s %7s  %-9s  ", ShiftName(group.shift).c_str(),
            Grouped(group.chunks).c_str(), Grouped(group.heads).c_str(), Measured(group, group.complete).c_str(),
            Measured(group, group.incomplete).c_str(), Measured(group, group.duplicates).c_str(),
            group.signature ? "yes" : "no");
        // Being listed only is tested first, so such a group gives its reason instead of the bare
        // dash of a missing folder.
        std::string where = group.listedOnly ? "(listed only: no complete message)"
            : group.folder.empty()           ? "-"
                                             : group.folder;
        return line + where + (group.truncated ? " (truncated: over the memory budget)" : "");
    }

    std::string CopyName(int64_t shift, const std::string& label)
    {
        // The label mail_4.eml in a group whose shift is named S gives "@S/mail_4.eml".
        return "@" + ShiftName(shift) + "/" + label;
    }

} // namespace

CarveReport::CarveReport(
    std::string image, const CliOptions& options, ProgressBar& bar, std::ostream& out, std::ostream& err)
    : InputReport(std::move(image), options, bar, out, err)
{
}

void CarveReport::PhaseBegins(CarvePhase phase, uint64_t candidates)
{
    // The scanning line leaves out `candidates`, since finding the chunks is what that phase does;
    // the later two print it.
    switch (phase) {
    case CarvePhase::Scanning:
        Line("Carving " + input_ + " ...");
        break;
    case CarvePhase::Sorting:
        Line("Sorting " + Grouped(candidates) + Agreeing(candidates, " chunk...", " chunks..."));
        break;
    case CarvePhase::Recovering:
        Line("Recovering the groups of " + Grouped(candidates) + Agreeing(candidates, " chunk...", " chunks..."));
        break;
    }
}

void CarveReport::Finished(const CarveResult& result, const std::string& spillFolder, const MessageLabel& label)
{
    // `update` adds to the object, so keys put in earlier stay. The steps below add their own keys
    // the same way.
    json_.update({ { "dryRun", options_.dryRun }, { "size", result.imageSize }, { "chunks", result.candidates },
        { "spilledRuns", result.spillRuns }, { "unreadableBytes", result.unreadableBytes },
        { "stopped", result.status == CarveStatus::Stopped } });
    // Zero runs mean that the sort stayed within memory; then neither the folder's key nor the
    // line appears.
    if (result.spillRuns != 0) {
        PutPath(json_, "spillFolder", spillFolder);
        Line("The chunks outgrew --memory: sorted in " + Grouped(result.spillRuns)
            + Agreeing(result.spillRuns, " run", " runs") + " through temporary files in " + spillFolder
            + ", removed since.");
    }
    // Told as an error, yet the report goes on: the groups found in the readable bytes follow.
    if (result.unreadableBytes != 0) {
        Error(input_ + ": " + Grouped(result.unreadableBytes)
            + Agreeing(result.unreadableBytes, " byte could not be read and was", " bytes could not be read and were")
            + " skipped");
    }
    // This order is the order on the screen. Failures runs for a dry run too, because the early
    // return in Totals leaves only Totals.
    Groups(result);
    Copies(result, label);
    Totals(result);
    Failures(result);
}

void CarveReport::Groups(const CarveResult& result)
{
    nlohmann::json groups = nlohmann::json::array();
    // Without groups there is no heading, but the JSON still gets an empty array.
    if (!result.groups.empty()) {
        Line("  group              chunks    heads  complete  incomplete  copies  signature  folder");
    }
    for (const GroupReport& group : result.groups) {
        groups.push_back(GroupJson(group));
        Line(GroupLine(group));
    }
    json_["groups"] = groups;
}

void CarveReport::Copies(const CarveResult& result, const MessageLabel& label)
{
    nlohmann::json copies = nlohmann::json::array();
    size_t shown = 0;
    for (const GroupReport& group : result.groups) {
        for (const DuplicateNote& note : group.duplicateOf) {
            // The copy was not written: it has only its number.
            std::string copy = CopyName(group.shift, MessageFileName(note.index));
            // The first message may lie in another group, hence its own shift. Its name is asked
            // of `label`, because a message that was written can be named otherwise than by its
            // number.
            std::string first = CopyName(note.firstShift, label(note.firstShift, note.firstIndex));
            copies.push_back({ { "copy", copy }, { "sameAs", first } });
            // `shown` goes up for every copy, printed or not. With a limit of 10 and 13 copies,
            // ten lines appear, `shown` ends at 13 and the closing line says 3 more.
            if (shown++ < kLinesShown) {
                Line("Copy not written again: " + copy + " = " + first);
            }
        }
    }
    if (shown > kLinesShown) {
        Line("and " + Grouped(shown - kLinesShown) + Agreeing(shown - kLinesShown, " more copy", " more copies"));
    }
    json_["copies"] = copies;
}

void CarveReport::Totals(const CarveResult& result)
{
    uint64_t heads = 0, complete = 0, incomplete = 0, copies = 0, written = 0, listed = 0;
    for (const GroupReport& group : result.groups) {
        heads += group.heads;
        complete += group.complete;
        incomplete += group.incomplete;
        copies += group.duplicates;
        written += group.written;
        listed += group.listedOnly ? 1 : 0;
    }
    // A dry run writes no messages, so its totals hold just the groups and heads; the other keys
    // are absent, not zero.
    if (options_.dryRun) {
        json_["totals"] = { { "groups", result.groups.size() }, { "heads", heads } };
        Line(Grouped(result.groups.size()) + Agreeing(result.groups.size(), " group, ", " groups, ") + Grouped(heads)
            + Agreeing(heads, " message", " messages") + " found; nothing written (dry run).");
        return;
    }
    json_["totals"] = { { "groups", result.groups.size() }, { "listedOnly", listed }, { "heads", heads },
        { "complete", complete }, { "incomplete", incomplete }, { "copies", copies }, { "written", written } };
    std::string what = " written.";
    // Two groups, one of them listed only, could read: "2 groups (1 listed only), 5 messages: 3
    // complete, 1 incomplete, 1 copy; 4 message files written."
    Line(Grouped(result.groups.size()) + Agreeing(result.groups.size(), " group (", " groups (") + Grouped(listed)
        + " listed only), " + Grouped(heads) + Agreeing(heads, " message: ", " messages: ") + Grouped(complete)
        + " complete, " + Grouped(incomplete) + " incomplete, " + Grouped(copies)
        + Agreeing(copies, " copy; ", " copies; ") + Grouped(written)
        + Agreeing(written, " message file", " message files") + what);
}

void CarveReport::Failures(const CarveResult& result)
{
    for (const GroupReport& group : result.groups) {
        // One line for each group with failures, however many files failed, with the single error
        // that the group keeps.
        if (group.failed != 0) {
            Error(input_ + "@" + ShiftName(group.shift) + ": " + Grouped(group.failed)
                + Agreeing(group.failed, " message file", " message files")
                + " could not be written: " + FileErrorText(group.error));
            failed_ = true;
        }
    }
    // An interrupted carve counts as failed even when every file it tried was written.
    if (result.status == CarveStatus::Stopped) {
        Error(input_ + ": interrupted; what was written stays");
        failed_ = true;
    }
}

} // namespace vantrel
