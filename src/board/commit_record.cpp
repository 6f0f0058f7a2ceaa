#include "board/commit_record.h"

namespace ry {
namespace {

constexpr std::string_view kHeader = "ry-fg20 commit\n";
constexpr std::string_view kEnd = "end\n";
// One entry from the front of `text`, which it consumes; nullopt when the
// entry is cut short.
std::optional<RecordEntry> takeEntry(std::string_view& text) {
    RecordEntry entry;
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank == 0 || text.size() < blank + 3) {
        return std::nullopt;
    }
    for (char c : text.substr(0, blank)) {
        if (c < '0' || c > '9') return std::nullopt;
        entry.newContent = entry.newContent * 10 + static_cast<std::uint64_t>(c - '0');
    }
    entry.targetExisted = text[blank + 1] == '1';
    text.remove_prefix(blank + 3);
    const std::size_t first = text.find('\0');
    if (first == std::string_view::npos) return std::nullopt;
    entry.temporary = std::string(text.substr(0, first));
    text.remove_prefix(first + 1);
    const std::size_t second = text.find('\0');
    if (second == std::string_view::npos || text.size() < second + 2 || text[second + 1] != '\n') {
        return std::nullopt;
    }
    entry.target = std::string(text.substr(0, second));
    text.remove_prefix(second + 2);
    return entry;
}

// Where an entry's old content is, if the target holds the new content.
struct Replaced {
    bool replaced = false;
    std::string oldContent;  // "" for none
    bool oldContentLost = false;
};

Replaced replacedState(const RecordEntry& entry, const FoundNames& found) {
    Replaced state;
    // The new content is known by its index; a replacement that keeps the
    // old content under its second name and moves the temporary in may
    // also leave the target an index of its own (Windows keeps the old
    // file's identity): the temporary gone and the old content kept under
    // its second name say the same.
    state.replaced =
        found.target == entry.newContent || (found.target && !found.temporary && found.oldKept);
    if (state.replaced) {
        if (found.temporary && *found.temporary != entry.newContent) {
            state.oldContent = entry.temporary;  // swapped with the target
        } else if (found.oldKept) {
            state.oldContent = oldContentName(entry.temporary);
        } else {
            state.oldContentLost = entry.targetExisted;
        }
    } else if (!found.target && entry.targetExisted && found.oldKept) {
        // Moved away under its second name, and the new content not yet in
        // place (a replacement that does both in one call, cut between).
        state.oldContent = oldContentName(entry.temporary);
    }
    return state;
}

}  // namespace

std::string formatRecord(const std::vector<RecordEntry>& entries) {
    std::string record(kHeader);
    for (const RecordEntry& entry : entries) {
        record += std::to_string(entry.newContent) + (entry.targetExisted ? " 1 " : " 0 ");
        record += entry.temporary;
        record += '\0';
        record += entry.target;
        record += '\0';
        record += '\n';
    }
    record += kEnd;
    return record;
}

std::optional<std::vector<RecordEntry>> parseRecord(std::string_view text) {
    if (!text.starts_with(kHeader)) return std::nullopt;
    text.remove_prefix(kHeader.size());
    std::vector<RecordEntry> entries;
    while (!text.empty()) {
        if (text == kEnd) return entries;
        std::optional<RecordEntry> entry = takeEntry(text);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return std::nullopt;
}

std::string recordFileProblem(const FileSystem::FileFacts& facts) {
    using Kind = FileSystem::FileFacts::Kind;
    if (facts.kind == Kind::Link) return "it is a symbolic link";
    if (facts.kind != Kind::Regular) return "it is no regular file";
    if (facts.size > kRecordLimit) {
        return "it is larger than the " + std::to_string(kRecordLimit / 1024) +
               " KiB of any record the program writes";
    }
    if (!facts.ownedByRun) return "it belongs to another user than the run's";
    if (facts.othersMayWrite) return "other users can write it";
    return "";
}

std::vector<RepairStep> repairSteps(const std::vector<RecordEntry>& entries,
                                    const std::vector<FoundNames>& found) {
    std::vector<Replaced> states;
    bool takeBack = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        states.push_back(replacedState(entries[i], found[i]));
        if (states.back().oldContentLost) takeBack = false;
    }
    // The last replaced first, as the run itself takes them back.
    std::vector<RepairStep> steps;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const RecordEntry& entry = entries[i];
        const Replaced& state = states[i];
        if (takeBack && !state.oldContent.empty()) {
            steps.push_back({RepairStep::Kind::Rename, state.oldContent, entry.target});
        } else if (takeBack && state.replaced) {
            steps.push_back({RepairStep::Kind::Remove, entry.target, ""});
        } else if (!takeBack && !state.replaced && found[i].temporary == entry.newContent) {
            steps.push_back({RepairStep::Kind::Rename, entry.temporary, entry.target});
        }
    }
    return steps;
}

}  // namespace ry
