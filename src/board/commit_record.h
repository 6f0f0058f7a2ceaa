#pragma once
// The commit record and what a later run makes of it. The record is a small
// hidden file of the board directory that exists only while a run puts its
// files in place (two or more: one alone needs none); it names, for every
// output, the temporary, the target and the identity of the new content, so
// that the next run can tell for each target whether it holds the new
// content already and where the old one is.
// Everything here is a pure function of text and of what the names hold:
// the board transaction reads the names, these decide.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_names.h"
#include "platform/files.h"

namespace ry {

/// The record's name, in the board directory.
inline constexpr const char* kCommitRecord = ".ry-fg20-commit";

struct RecordEntry {
    std::uint64_t newContent = 0;  // the file index of the new content
    bool targetExisted = false;    // the target had an old content
    std::string temporary;         // where the new content was written
    std::string target;            // the path it replaces
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};

/// The record's bytes: a header, one line per entry (the index, whether the
/// target existed, both paths each ended by NUL), and an end line, so that a
/// record cut short is told from a whole one.
std::string formatRecord(const std::vector<RecordEntry>& entries);

/// The entries of a whole record; nullopt for one cut short or not the
/// program's (the run was killed while writing it, before any target was
/// touched).
std::optional<std::vector<RecordEntry>> parseRecord(std::string_view text);

/// The most a record of the program's takes: three entries of two paths each
/// are far less.
inline constexpr std::size_t kRecordLimit = std::size_t{64} * 1024;

/// What makes the file in the record's place no record of the program's,
/// which writes it as a regular file of the run's user that only that user
/// may write, of at most kRecordLimit bytes; "" when nothing does.
std::string recordFileProblem(const FileSystem::FileFacts& facts);

/// What the names of one entry hold when a later run finds the record: the
/// file index of the regular file under each, nullopt for none.
struct FoundNames {
    std::optional<std::uint64_t> target;
    std::optional<std::uint64_t> temporary;
    bool oldKept = false;  // a regular file under the old content's second name
};

/// One step of a repair: a rename of `from` to `to`, or the removal of `from`.
struct RepairStep {
    enum class Kind { Rename, Remove };
    Kind kind = Kind::Rename;
    std::string from;
    std::string to;
    friend bool operator==(const RepairStep&, const RepairStep&) = default;
};

/// The steps that make a board whole again after a run that was killed
/// while it put its files in place (or took them back, or repaired an
/// earlier one): every target goes back to its old content; where an old
/// content is gone (a file system that can neither swap names nor link),
/// every target gets its new content instead. `found` holds what the names
/// of each entry hold, in the order of `entries`. The steps, taken in order,
/// may be cut short and decided again from what they left.
std::vector<RepairStep> repairSteps(const std::vector<RecordEntry>& entries,
                                    const std::vector<FoundNames>& found);

}  // namespace ry
