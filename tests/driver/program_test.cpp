// The whole program on the in-memory file system: which action a command
// line runs, and what a failure at any file operation leaves behind.

#include "driver/program.h"

#include <gtest/gtest.h>

#include "support/program_fixture.h"

namespace ry {
namespace {

using test::FileOp;
using test::ProgramRun;

const std::string kLibrary = "A1\r\nA2\r\n^\r\nB1\r\n^\r\nC1\r\n^\r\n";

ProgramRun board(const std::string& counter) {
    ProgramRun p;
    p.fs.files["RY-QUOTE.LIB"] = kLibrary;
    p.fs.files["RY-QUOTE.CFG"] = counter;
    return p;
}

TEST(Dispatch, OneActionPerCommandLine) {
    const std::string help = "[rY]'s ZOLPI";
    const std::string chart = "[AVAiLABLE COLORS]";
    const std::string count = "Number of Quotes:";
    const std::string published = "\x1b[31mB1";  // the ANSI bulletin of quote 2
    const struct {
        std::vector<std::string> arguments;
        std::string shows;  // text on the screen, or in QUOTE.ANS for a generation
    } cases[] = {
        {{}, published},
        {{"/?"}, help},
        {{"/?", "/N", "/H", "/R", "/C"}, help},
        {{"/S", "/Q", "/?"}, chart},
        {{"/Q", "/?"}, count},
        {{"/R", "/Q"}, count},
        {{"/q"}, count},
        {{"-Q", "\\Q", "/x"}, published},
        {{"C:/QUOTES"}, count},
    };
    for (const auto& k : cases) {
        ProgramRun p = board("2\r\n3\r\n");
        EXPECT_EQ(p.run(k.arguments), 0);
        const std::string where = k.shows == published ? p.fs.files["QUOTE.ANS"] : p.out.bytes;
        EXPECT_NE(where.find(k.shows), std::string::npos) << testing::PrintToString(k.arguments);
        if (k.shows != published) {
            EXPECT_EQ(p.fs.files.count("QUOTE.ANS"), 0u) << testing::PrintToString(k.arguments);
        }
        // Only the actions that read the board take it, and clean up after
        // every file a run of it writes.
        const bool readsBoard = k.shows == published || k.shows == count;
        EXPECT_EQ(p.fs.calls(FileOp::Lock), readsBoard ? 1 : 0);
        if (readsBoard) {
            EXPECT_EQ(p.fs.lockedFor,
                      (std::vector<std::string>{"RY-QUOTE.CFG", "QUOTE.ASC", "QUOTE.ANS"}));
        }
    }
}

TEST(Generation, CounterStates) {
    const struct {
        std::string counter;
        std::string published;  // QUOTE.ASC without frames
        std::string written;
    } cases[] = {
        {"1\r\n3\r\n", "A1\r\nA2\r\n", "2\r\n3\r\n"},
        {"2\r\n3\r\n", "B1\r\n", "3\r\n3\r\n"},
        {"3\r\n3\r\n", "C1\r\n", "4\r\n3\r\n"},
        {"4\r\n3\r\n", "A1\r\nA2\r\n", "2\r\n3\r\n"},
        {"0\r\n3\r\n", "A1\r\nA2\r\n", "1\r\n3\r\n"},
        {"-5\r\n3\r\n", "A1\r\nA2\r\n", "-4\r\n3\r\n"},
        {"2.5\r\n3\r\n", "C1\r\n", "3.5\r\n3\r\n"},
        {"7\r\n0\r\n", "A1\r\nA2\r\n", "2\r\n0\r\n"},
    };
    for (const auto& k : cases) {
        ProgramRun p = board(k.counter);
        EXPECT_EQ(p.run({"/H"}), 0) << k.counter;
        EXPECT_EQ(p.fs.files["QUOTE.ASC"], k.published) << k.counter;
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], k.written) << k.counter;
    }
}

TEST(Generation, RandomPickKeepsTheCounter) {
    for (float clock : {0.0f, 100.5f, 86399.99f}) {
        ProgramRun p = board("2\r\n3\r\n");
        p.clock = clock;
        EXPECT_EQ(p.run({"/R", "/H"}), 0);
        const std::string& asc = p.fs.files["QUOTE.ASC"];
        EXPECT_TRUE(asc == "A1\r\nA2\r\n" || asc == "B1\r\n" || asc == "C1\r\n") << asc;
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], "2\r\n3\r\n");
    }
    ProgramRun one = board("9\r\n1\r\n");
    EXPECT_EQ(one.run({"/R", "/H"}), 0);
    EXPECT_EQ(one.fs.files["QUOTE.ASC"], "A1\r\nA2\r\n");
    EXPECT_EQ(one.fs.files["RY-QUOTE.CFG"], "9\r\n1\r\n");
}

TEST(Counting, RewritesTheCountKeepingTheCurrentQuote) {
    const struct {
        std::string counter;
        std::string library;
        std::string written;
        std::string count;
    } cases[] = {
        {"40\r\n7\r\n", kLibrary, "40\r\n3\r\n", " 3 "},
        {"1\r\n", kLibrary, "1\r\n3\r\n", " 3 "},
        {"5\n12\n", kLibrary, "512\r\n3\r\n", " 3 "},
        {"2\r\n2\r\n", "", "2\r\n0\r\n", " 0 "},
        {"2\r\n2\r\n", "a\n^\nb\n^\n", "2\r\n0\r\n", " 0 "},
        {"2\r\n2\r\n", "a\r\n^ \r\n ^\r\n^^\r\n^", "2\r\n1\r\n", " 1 "},
        {"2\r\n2\r\n", "^\r\n^\r\ntail\r\n", "2\r\n2\r\n", " 2 "},
        {"2\r\n2\r\n", "^\r\n\x1a^\r\n^\r\n", "2\r\n1\r\n", " 1 "},
    };
    for (const auto& k : cases) {
        ProgramRun p;
        p.fs.files["RY-QUOTE.CFG"] = k.counter;
        p.fs.files["RY-QUOTE.LIB"] = k.library;
        EXPECT_EQ(p.run({"/Q", "/N"}), 0);
        EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], k.written) << k.library;
        EXPECT_EQ(p.out.bytes,
                  "Please wait...\r\nNumber of Quotes:           " + k.count + "\r\n\r\n")
            << k.library;
    }
}

const char* const kReportRows =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

std::string report(int code) {
    const std::string rule = kReportRows;
    return rule + "\r\nError:  " + std::to_string(code) + " \r\n" + rule +
           "\r\n"
           "\r\n"
           "An error occured. This can have various reasons. Please check out the\r\n"
           "following:\r\n"
           "\r\n"
           "- Make sure all the components are located in the same directory as the\r\n"
           "  programm itself\r\n"
           "- Check if these files are present: RY-FG20.EXE\r\n"
           "                                    RY-QUOTE.LIB\r\n"
           "                                    RY-QUOTE.CFG\r\n"
           "- Remember to run the quoter with the /Q switch once, if you changed\r\n"
           "  RY-QUOTE.LIB\r\n"
           "\r\n"
           "If any errors remain, then contact the author via one of the ways\r\n"
           "specified in the readme file.\r\n"
           "\r\n";
}

TEST(ErrorReport, EndsTheRunWithItsCodeAndChangesNoFile) {
    const struct {
        std::string counter;
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {"", {}, 62},
        {"", {"/Q"}, 62},
        {"1\r\n", {}, 62},
        {"5\r\n9\r\n", {}, 62},     // the library ends before quote 5
        {"1\r\n3\r\n", {"/C"}, 0},  // for comparison: this one succeeds
        {"1E40\r\n3\r\n", {}, 6},
    };
    for (const auto& k : cases) {
        ProgramRun p = board(k.counter);
        p.fs.files["QUOTE.ASC"] = "old plain";
        const auto before = p.fs.files;
        EXPECT_EQ(p.run(k.arguments), k.code) << k.counter;
        if (k.code == 0) continue;
        EXPECT_EQ(p.out.bytes.substr(p.out.bytes.size() - report(k.code).size()), report(k.code));
        EXPECT_EQ(p.fs.files, before) << k.counter;
        EXPECT_EQ(p.fs.pendingOutputs(), 0);
    }
    ProgramRun missing;
    EXPECT_EQ(missing.run({}), 53);
    // A redirected output is not cleared: the report follows the screen header.
    EXPECT_TRUE(missing.out.bytes.ends_with("\r\n\r\n" + report(53)));
    EXPECT_TRUE(missing.fs.files.empty());
}

TEST(ErrorReport, AFailureAtAnyFileOperationChangesNoFile) {
    const FileOp ops[] = {
        FileOp::OpenInput, FileOp::Read,       FileOp::CloseInput, FileOp::OpenOutput,
        FileOp::Write,     FileOp::Sync,       FileOp::Replace,    FileOp::SyncDirectories,
        FileOp::Lock,      FileOp::BeginCommit};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"/Q"}}) {
        ProgramRun clean = board("2\r\n3\r\n");
        ASSERT_EQ(clean.run(arguments), 0);
        for (FileOp op : ops) {
            for (int nth = 1; nth <= clean.fs.calls(op); ++nth) {
                ProgramRun p = board("2\r\n3\r\n");
                p.fs.files["QUOTE.ASC"] = "old";
                const auto before = p.fs.files;
                p.fs.failAt(op, nth, 61);
                EXPECT_EQ(p.run(arguments), 61) << static_cast<int>(op) << " #" << nth;
                EXPECT_EQ(p.fs.files, before) << static_cast<int>(op) << " #" << nth;
                EXPECT_EQ(p.fs.pendingOutputs(), 0);
                EXPECT_NE(p.out.bytes.find("Error:  61 "), std::string::npos);
            }
        }
    }
}

TEST(ErrorReport, CentredOverlongLineIsEchoedFromColumnOne) {
    ProgramRun p;
    const std::string longLine(79, 'L');
    p.fs.files["RY-QUOTE.LIB"] = "short\r\n" + longLine + "\r\n^\r\n";
    p.fs.files["RY-QUOTE.CFG"] = "1\r\n1\r\n";
    p.terminal = true;
    EXPECT_EQ(p.run({"/C", "/H"}), 0);
    EXPECT_EQ(p.fs.files["QUOTE.ASC"], std::string(37, ' ') + "short\r\n" + longLine + "\r\n");
    EXPECT_EQ(p.fs.files["RY-QUOTE.CFG"], "2\r\n1\r\n");
}

}  // namespace
}  // namespace ry
