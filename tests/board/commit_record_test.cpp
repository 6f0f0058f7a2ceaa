// The commit record's text and the repair decided from it, over a model of
// a board directory: every moment a run can be killed at while it puts its
// files in place, takes them back or repairs an earlier run, on every kind
// of file system.

#include "board/commit_record.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ry {
namespace {

TEST(CommitRecord, ReadsBackWhatItWrites) {
    const std::vector<std::vector<RecordEntry>> records = {
        {},
        {{12345, true, ".QUOTE.ASC.a1B2c3", "QUOTE.ASC"}},
        {{1, false, "../outside/.ansi.txt.zz9zz9", "../outside/ansi.txt"},
         {18446744073709551615u, true, ".RY-QUOTE.CFG.000000", "RY-QUOTE.CFG"}},
        {{7, true, "with space/. x.abcdef", "with space/ x"}},  // names with blanks
    };
    for (const auto& entries : records) {
        const std::string text = formatRecord(entries);
        EXPECT_EQ(parseRecord(text), entries) << text;
        // Cut short anywhere, it is no record: the run was killed writing it.
        for (std::size_t length = 0; length < text.size(); ++length) {
            EXPECT_EQ(parseRecord(text.substr(0, length)), std::nullopt) << length;
        }
        EXPECT_EQ(parseRecord(text + "x"), std::nullopt);
    }
    using namespace std::string_literals;
    for (const std::string& foreign :
         {"ry-fg20 commit\n12x 1 a\0b\0\nend\n"s, "something else\nend\n"s,
          "ry-fg20 commit\n 1 a\0b\0\nend\n"s, "ry-fg20 commit\n1 1 a\0b\0xend\n"s}) {
        EXPECT_EQ(parseRecord(foreign), std::nullopt) << foreign;
    }
}

TEST(CommitRecord, LeftoversAreTheProgramsNamesForThatTargetOnly) {
    const struct {
        const char* entry;
        bool leftover;
    } cases[] = {
        {".QUOTE.ASC.ry-fg20.a1B2c3", true},
        {".QUOTE.ASC.ry-fg20.a1B2c3.old", true},
        {"QUOTE.ASC", false},
        {".QUOTE.ASC", false},
        {".QUOTE.ASC.ry-fg20.", false},
        {".QUOTE.ASC.ry-fg20.a1B2c", false},
        {".QUOTE.ASC.ry-fg20.a1B2c3d", false},
        {".QUOTE.ASC.ry-fg20.a1-2c3", false},
        {".QUOTE.ASC.ry-fg20.a1B2c3.bak", false},
        {".QUOTE.ANS.ry-fg20.a1B2c3", false},
        {".quote.asc.ry-fg20.a1B2c3", false},
        {".QUOTE.ASC.RY-FG20.a1B2c3", false},
        {"xQUOTE.ASC.ry-fg20.a1B2c3", false},
        {".QUOTE.ASCxry-fg20.a1B2c3", false},
        {".QUOTE.ASC.ry-fg20xa1B2c3", false},
        {".QUOTE.ASC.ry-fg20.a1B2c3.old.old", false},
        // Names of other programs, or of an operator, with six letters
        // where the program's random part would be: never the program's.
        {".QUOTE.ASC.a1B2c3", false},
        {".QUOTE.ASC.backup", false},
        {".QUOTE.ASC.drafts", false},
        {".QUOTE.ASC.Backup.old", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(isLeftoverOf(k.entry, "QUOTE.ASC"), k.leftover) << k.entry;
}

TEST(CommitRecord, OnlyARegularPrivateFileOfTheRunsUserWithinTheLimitIsARecord) {
    using Facts = FileSystem::FileFacts;
    using Kind = Facts::Kind;
    const struct {
        Facts facts;
        std::string problem;
    } cases[] = {
        {{Kind::Regular, true, false, 200}, ""},
        {{Kind::Regular, true, false, kRecordLimit}, ""},
        {{Kind::Regular, true, false, kRecordLimit + 1},
         "it is larger than the 64 KiB of any record the program writes"},
        {{Kind::Link, true, false, 20}, "it is a symbolic link"},
        {{Kind::Directory, true, false, 4096}, "it is no regular file"},
        {{Kind::Other, true, false, 0}, "it is no regular file"},
        {{Kind::Regular, false, false, 200}, "it belongs to another user than the run's"},
        {{Kind::Regular, true, true, 200}, "other users can write it"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.problem, recordFileProblem(k.facts)) << k.problem;
}

// A board directory: each name and the content it holds, by file index.
using Names = std::map<std::string, std::uint64_t>;

enum class Capability { Exchange, Links, ReplaceInOneCall, Neither };

const char* nameOf(Capability capability) {
    switch (capability) {
        case Capability::Exchange:
            return "exchange";
        case Capability::Links:
            return "links only";
        case Capability::ReplaceInOneCall:
            return "a replacement that keeps the old content in one call";
        case Capability::Neither:
            return "neither";
    }
    return "";
}

// Three outputs: two that replace a file, one that makes a new one. Old
// contents have the indexes 1-3, new ones 11-13.
struct Output {
    std::string target;
    bool existed;
};
const Output kOutputs[] = {{"QUOTE.ASC", true}, {"QUOTE.ANS", false}, {"RY-QUOTE.CFG", true}};

std::string temporaryOf(std::size_t i) {
    return "." + kOutputs[i].target + ".abc12" + std::to_string(i);
}

std::vector<RecordEntry> record() {
    std::vector<RecordEntry> entries;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        entries.push_back({11 + i, kOutputs[i].existed, temporaryOf(i), kOutputs[i].target});
    }
    return entries;
}

Names staged() {
    Names names;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        if (kOutputs[i].existed) names[kOutputs[i].target] = 1 + i;
        names[temporaryOf(i)] = 11 + i;
    }
    return names;
}

void rename(Names& names, const std::string& from, const std::string& to) {
    names[to] = names.at(from);
    names.erase(from);
}

// The board after each step of a run that swaps its outputs in as the file
// system allows, and is then told to take them all back: every state a kill
// can leave, the one with the record just written first.
std::vector<Names> interruptedStates(Capability capability) {
    std::vector<Names> states{staged()};
    Names names = staged();
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        const std::string& target = kOutputs[i].target;
        const std::string temporary = temporaryOf(i);
        if (!kOutputs[i].existed) {
            rename(names, temporary, target);
        } else if (capability == Capability::Exchange) {
            std::swap(names[temporary], names[target]);
        } else if (capability == Capability::Links) {
            names[oldContentName(temporary)] = names[target];
            states.push_back(names);  // linked, not yet renamed
            rename(names, temporary, target);
        } else if (capability == Capability::ReplaceInOneCall) {
            rename(names, target, oldContentName(temporary));
            states.push_back(names);  // the old one moved away, the new one not yet in
            rename(names, temporary, target);
        } else {
            rename(names, temporary, target);
        }
        states.push_back(names);
    }
    // The undo, the last first, as far as it can go.
    for (std::size_t i = std::size(kOutputs); i-- > 0;) {
        const std::string& target = kOutputs[i].target;
        const std::string temporary = temporaryOf(i);
        if (!kOutputs[i].existed) {
            rename(names, target, temporary);
        } else if (capability == Capability::Exchange) {
            std::swap(names[temporary], names[target]);
        } else if (capability != Capability::Neither) {
            rename(names, oldContentName(temporary), target);
        }
        states.push_back(names);
    }
    return states;
}

FoundNames foundIn(const Names& names, const RecordEntry& entry) {
    const auto at = [&](const std::string& name) -> std::optional<std::uint64_t> {
        auto found = names.find(name);
        if (found == names.end()) return std::nullopt;
        return found->second;
    };
    return {at(entry.target), at(entry.temporary),
            names.count(oldContentName(entry.temporary)) > 0};
}

std::vector<RepairStep> decide(const Names& names) {
    std::vector<FoundNames> found;
    for (const RecordEntry& entry : record()) found.push_back(foundIn(names, entry));
    return repairSteps(record(), found);
}

void take(Names& names, const RepairStep& step) {
    if (step.kind == RepairStep::Kind::Rename) {
        rename(names, step.from, step.to);
    } else {
        names.erase(step.from);
    }
}

// What the targets hold once the leftovers are swept: "old", "new" or a
// description of what is wrong.
std::string board(const Names& names) {
    int old = 0;
    int renewed = 0;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        auto found = names.find(kOutputs[i].target);
        const std::uint64_t held = found == names.end() ? 0 : found->second;
        if (held == (kOutputs[i].existed ? 1 + i : 0)) ++old;
        if (held == 11 + i) ++renewed;
    }
    if (old == static_cast<int>(std::size(kOutputs))) return "old";
    if (renewed == static_cast<int>(std::size(kOutputs))) return "new";
    return "mixed";
}

TEST(Repair, EveryInterruptedStateOnEveryFileSystemEndsWhole) {
    for (Capability capability : {Capability::Exchange, Capability::Links,
                                  Capability::ReplaceInOneCall, Capability::Neither}) {
        const std::vector<Names> states = interruptedStates(capability);
        for (std::size_t s = 0; s < states.size(); ++s) {
            SCOPED_TRACE(std::string(nameOf(capability)) + ", state " + std::to_string(s));
            // An old content that is gone (overwritten without a second
            // name) leaves only the new board.
            bool oldLost = false;
            for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
                const Names& names = states[s];
                bool kept = false;
                for (const auto& [name, index] : names) kept = kept || index == 1 + i;
                oldLost = oldLost || (kOutputs[i].existed && !kept);
            }
            const std::vector<RepairStep> steps = decide(states[s]);
            // A repair killed after any of its steps is decided again from
            // what it left, and ends as the whole one does.
            for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
                Names names = states[s];
                for (std::size_t i = 0; i < cut; ++i) take(names, steps[i]);
                for (const RepairStep& step : decide(names)) take(names, step);
                EXPECT_EQ(board(names), oldLost ? "new" : "old") << "repair cut after " << cut;
                EXPECT_TRUE(decide(names).empty()) << "a repaired board needs no more steps";
            }
        }
    }
}

TEST(Repair, TheStepsForTypicalStates) {
    const std::string asc = temporaryOf(0);
    const std::string ans = temporaryOf(1);
    const std::string cfg = temporaryOf(2);
    using K = RepairStep::Kind;
    const struct {
        const char* state;
        Names names;
        std::vector<RepairStep> steps;
    } cases[] = {
        {"record just written", staged(), {}},
        {"first swapped",
         {{"QUOTE.ASC", 11}, {asc, 1}, {ans, 12}, {"RY-QUOTE.CFG", 3}, {cfg, 13}},
         {{K::Rename, asc, "QUOTE.ASC"}}},
        {"all in, by exchange and rename",
         {{"QUOTE.ASC", 11}, {asc, 1}, {"QUOTE.ANS", 12}, {"RY-QUOTE.CFG", 13}, {cfg, 3}},
         {{K::Rename, cfg, "RY-QUOTE.CFG"},
          {K::Remove, "QUOTE.ANS", ""},
          {K::Rename, asc, "QUOTE.ASC"}}},
        {"first kept by a link",
         {{"QUOTE.ASC", 11}, {oldContentName(asc), 1}, {ans, 12}, {"RY-QUOTE.CFG", 3}, {cfg, 13}},
         {{K::Rename, oldContentName(asc), "QUOTE.ASC"}}},
        {"first replaced in one call, the target keeping the old index",
         {{"QUOTE.ASC", 1}, {oldContentName(asc), 21}, {ans, 12}, {"RY-QUOTE.CFG", 3}, {cfg, 13}},
         {{K::Rename, oldContentName(asc), "QUOTE.ASC"}}},
        {"first moved away, not yet replaced",
         {{oldContentName(asc), 1}, {asc, 11}, {ans, 12}, {"RY-QUOTE.CFG", 3}, {cfg, 13}},
         {{K::Rename, oldContentName(asc), "QUOTE.ASC"}}},
        {"first overwritten: the rest follow",
         {{"QUOTE.ASC", 11}, {ans, 12}, {"RY-QUOTE.CFG", 3}, {cfg, 13}},
         {{K::Rename, cfg, "RY-QUOTE.CFG"}, {K::Rename, ans, "QUOTE.ANS"}}},
    };
    for (const auto& k : cases) EXPECT_EQ(decide(k.names), k.steps) << k.state;
}

}  // namespace
}  // namespace ry
