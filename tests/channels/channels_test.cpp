// Reading and writing files through channels, on the in-memory file system
// (which hands out five bytes per read, so every rule meets block edges).

#include "channels/channels.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/error_of.h"
#include "support/fake_files.h"

namespace ry {
namespace {

using test::errorOf;
using test::FakeFileSystem;
using test::FileOp;

// Every line of `content` until the end of the data, and the error that
// ends it ("62" expected: any other is thrown on).
std::vector<std::string> linesOf(const std::string& content, int* endError = nullptr) {
    // The file is stored as "F" but opened as "f", so each caller also relies on the capitalised
    // lookup of names.
    FakeFileSystem fs;
    fs.files["F"] = content;
    Channels channels(fs);
    channels.openInput("f", 1);
    std::vector<std::string> lines;
    // readLine has no return value for the end of the data: it raises an error there, so the loop
    // can only be left through the handler.
    for (;;) {
        try {
            lines.push_back(channels.readLine(1));
        } catch (const RunError& e) {
            // Rethrown unchanged, so that errorOf around linesOf can see, for example, the 5 of an
            // over-long line.
            if (e.code() != code::kInputPastEnd) throw;
            if (endError) *endError = e.code();
            return lines;
        }
    }
}

using Lines = std::vector<std::string>;

// All 64 bits set, 2^64 - 1, a count no test file comes near.
constexpr std::uint64_t kNoLimitForTest = ~std::uint64_t{0};

// With five bytes per read, "a\r\nb\r\n" is split between its last CR and LF. The reader must
// remember the CR across reads, or the LF would turn up as the text of a third line.
TEST(ReadLine, LineEndsAndSpecialBytes) {
    const struct {
        const char* name;
        // A std::string rather than a C string, because the NUL case needs its explicit length of
        // 9 to keep the bytes after the first NUL.
        std::string content;
        Lines lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"no end on the last line", "a\r\nb", {"a", "b"}},
        {"CR CR gives an empty line", "A\r\rB", {"A", "", "B"}},
        {"LF alone is text", "a\nb\nc\n", {"a\nb\nc\n"}},
        {"CR right after a text LF is text", "a\n\rb\rc", {"a\n\rb", "c"}},
        {"LF after a completed CR LF starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
        {"NUL vanishes", std::string("a\0b\r\n\0\0\r\n", 9), {"ab", ""}},
        {"byte 26 ends the data",
         "a\r\nb\x1a"
         "c\r\nd\r\n",
         {"a", "b"}},
        {"byte 26 after the last line end", "a\r\n\x1a", {"a"}},
        {"blanks and tabs kept", " ^ \t\r\n", {" ^ \t"}},
        {"empty file", "", {}},
        {"only byte 26",
         "\x1a"
         "abc",
         {}},
    };
    for (const auto& k : cases) {
        int endError = 0;
        EXPECT_EQ(linesOf(k.content, &endError), k.lines) << k.name;
        // linesOf returns only on kInputPastEnd, so this pins the value of that constant.
        EXPECT_EQ(endError, 62) << k.name;
    }
}

// The limit is 32766 bytes without the line end: that many are returned whole, one more raises
// error 5. The second string has no line end at all, so the length alone must raise the error
// before the end of the data is reported.
TEST(ReadLine, LongestLine) {
    EXPECT_EQ(linesOf(std::string(kMaxLineLength, 'x') + "\r\n")[0].size(), kMaxLineLength);
    EXPECT_EQ(errorOf([] { linesOf(std::string(kMaxLineLength + 1, 'x')); }), 5);
    // Dropped NUL bytes do not count.
    std::string withNuls = std::string(kMaxLineLength, 'x') + std::string(10, '\0') + "\r";
    // 32776 bytes stand before the CR, yet only the 32766 kept ones are counted.
    EXPECT_EQ(linesOf(withNuls)[0].size(), kMaxLineLength);
}

// An over-long line is named by its number, whether it is read, passed
// over in the buffer or passed over in a mapping, after lines read first.
TEST(ReadLine, AnOverLongLineIsNamedByItsNumber) {
    const std::string longLine(kMaxLineLength + 1, 'x');
    const struct {
        std::string content;
        int linesReadFirst;
        bool pass;
        bool mapped;
        std::string action;
    } cases[] = {
        {longLine + "\r\n", 0, false, false, "line 1 is longer than 32766 bytes"},
        {"a\r\nb\r\n" + longLine, 2, false, false, "line 3 is longer than 32766 bytes"},
        {"a\r\n^\r\nb\nc\r\n" + longLine, 0, true, false, "line 4 is longer than 32766 bytes"},
        {"a\r\n^\r\nb\r\n" + longLine, 2, true, false, "line 4 is longer than 32766 bytes"},
        {"a\r\n^\r\nb\r\n" + longLine, 0, true, true, "line 4 is longer than 32766 bytes"},
    };
    for (const auto& k : cases) {
        FakeFileSystem fs;
        fs.files["ry-quote.lib"] = k.content;
        // Up to 1 MiB per read in place of five bytes, more than the whole file of about 32 KiB.
        fs.readPiece = 1 << 20;
        Channels channels(fs);
        MappedReading mapping;
        // The threshold 1 lets even these small files be mapped; the largest 64-bit value keeps
        // the other cases on buffered reading.
        mapping.mapFrom = k.mapped ? 1 : ~std::uint64_t{0};
        channels.setMappedReading(mapping);
        channels.openInput("ry-quote.lib", 1);
        try {
            for (int i = 0; i < k.linesReadFirst; ++i) channels.readLine(1);
            if (k.pass) channels.passLines(1, '^', kNoLimitForTest);
            // In the passing cases either call may meet the long line. Both stand in the try
            // block, and the error must read the same.
            channels.readLine(1);
            ADD_FAILURE() << "no error: " << k.action;
        } catch (const RunError& e) {
            EXPECT_EQ(e.code(), 5) << k.action;
            EXPECT_EQ(e.file(), "ry-quote.lib") << k.action;  // as the board spells it
            EXPECT_EQ(e.action(), k.action);
        }
    }
}

TEST(ReadLine, TheEndIsRaisedOnlyOnceEveryLineIsRead) {
    FakeFileSystem fs;
    fs.files["F"] = "ab\r\ncd";
    Channels channels(fs);
    channels.openInput("F", 3);
    EXPECT_EQ(channels.readLine(3), "ab");
    EXPECT_EQ(channels.readLine(3), "cd");  // ended by the end of the data
    EXPECT_EQ(errorOf([&] { channels.readLine(3); }), code::kInputPastEnd);
    // The end is a lasting state: a further read raises the same error again and never yields an
    // empty line.
    EXPECT_EQ(errorOf([&] { channels.readLine(3); }), code::kInputPastEnd);
}

// The counter file's read form: the first two values, 62 for a missing one.
TEST(ReadNumber, CounterFileForms) {
    // A blank, a comma or a line end closes a field, while a tab or a text LF inside it is
    // skipped. So "5 12" gives 5 and 12, but "5\t12" gives 512 and leaves nothing for the second
    // read. An empty field or one without digits counts as 0, not as an error.
    const struct {
        std::string content;
        float first;
        // 0 means that the read succeeds. After an error in the first read the second columns of
        // the row are not used.
        int firstError;
        float second;
        int secondError;
    } cases[] = {
        {"5\r\n12\r\n", 5, 0, 12, 0},
        {"5,12", 5, 0, 12, 0},
        {"5 12\r\n", 5, 0, 12, 0},
        {"  5 \r\n 12\r\n", 5, 0, 12, 0},
        {"\r\n5\r\n12\r\n", 0, 0, 5, 0},
        {"abc\r\n3\r\n", 0, 0, 3, 0},
        {"12abc\r\n3\r\n", 12, 0, 3, 0},
        {"+7\r\n1E2\r\n", 7, 0, 100, 0},
        {"5\t12\r\n", 512, 0, 0, 62},
        {"5\n12\n", 512, 0, 0, 62},
        {"5\n\r12\r\n", 512, 0, 0, 62},
        {"5\r\n", 5, 0, 0, 62},
        {"", 0, 62, 0, 0},
        {"   ", 0, 62, 0, 0},
        {"2.5,-1.5D1", 2.5f, 0, -15, 0},
        {".5e-1 , 0012", 0.05f, 0, 12, 0},
        {"1e\r\n-\r\n", 1, 0, 0, 0},
        {"1.234568E+07\r\n16777217\r\n", 12345680, 0, 16777216, 0},
        {"1E39\r\n", 0, 6, 0, 0},     // beyond a single
        {"1E309\r\n", 0, 6, 0, 0},    // beyond a double
        {"1E-999\r\n2", 0, 0, 2, 0},  // underflow is 0
        {std::string("1\0"
                     "2\r\n3",
                     6),
         12, 0, 3, 0},
        {"7\x1a"
         "8",
         7, 0, 0, 62},
    };
    for (const auto& k : cases) {
        FakeFileSystem fs;
        fs.files["RY-QUOTE.CFG"] = k.content;
        Channels channels(fs);
        channels.openInput("ry-quote.cfg", 1);
        // No row expects -99, so a read that left its variable unset would show up.
        float first = -99, second = -99;
        EXPECT_EQ(errorOf([&] { first = channels.readNumber(1); }), k.firstError) << k.content;
        if (k.firstError != 0) continue;
        // Exact comparison is meant: 16777217 needs 25 bits, a single holds 24, and the tie goes
        // to the even 16777216.
        EXPECT_EQ(first, k.first) << k.content;
        EXPECT_EQ(errorOf([&] { second = channels.readNumber(1); }), k.secondError) << k.content;
        if (k.secondError == 0) {
            EXPECT_EQ(second, k.second) << k.content;
        }
    }
}

TEST(ReadNumber, HugeFieldsNeitherOverflowMemoryNorLoseTheExponent) {
    FakeFileSystem fs;
    fs.readPiece = 1 << 16;
    fs.files["A"] = "1" + std::string(400, '0') + "\r\n";         // 1E400: beyond a double
    // The digit 1 stands at 10^-2001, and the exponent 2010 brings it to 10^9. The zeros must
    // therefore be counted even where they are not stored.
    fs.files["B"] = "." + std::string(2000, '0') + "1E2010\r\n";  // 1E9
    fs.files["C"] = std::string(3000, '9') + "E-3000\r\n";        // about 1
    Channels channels(fs);
    channels.openInput("A", 1);
    EXPECT_EQ(errorOf([&] { channels.readNumber(1); }), 6);
    channels.openInput("B", 2);
    EXPECT_EQ(channels.readNumber(2), 1E9f);
    channels.openInput("C", 3);
    EXPECT_EQ(channels.readNumber(3), 1.0f);
}

TEST(Channels, FileNamesAreCapitalised) {
    FakeFileSystem fs;
    fs.files["RY-QUOTE.LIB"] = "x";
    Channels channels(fs);
    channels.openInput("ry-quote.lib", 2);
    EXPECT_EQ(channels.readLine(2), "x");
    // The name reported is the one the file was found under, not the one passed to openInput.
    EXPECT_EQ(channels.fileName(2), "RY-QUOTE.LIB");
    EXPECT_EQ(errorOf([&] { channels.openInput("missing.txt", 3); }), 53);
    // A file spelt otherwise in the board is found, and named as it is spelt.
    fs.files["ry-quote.cfg"] = "1";
    channels.openInput("ry-quote.cfg", 4);
    EXPECT_EQ(channels.fileName(4), "ry-quote.cfg");
}

TEST(Channels, OutputReachesItsFileOnlyWhenTheRunCommits) {
    FakeFileSystem fs;
    fs.files["A.TXT"] = "old a";
    fs.files["B.TXT"] = "old b";
    {
        // The inner scope destroys this Channels before the files are checked again, so its
        // destructor must not commit anything either.
        Channels channels(fs);
        channels.openOutput("a.txt", 4);
        channels.openOutput("b.txt", 5);
        printText(channels.output(4), "new\x1a", PrintEnd::NewLine);
        channels.closeChannel(4);
        channels.closeChannel(4);  // closing a closed channel does nothing
        // Closing finishes the writing on the channel but leaves the old file in place; only
        // commitAll replaces it.
        EXPECT_EQ(fs.files["A.TXT"], "old a");
        channels.discardAll();
    }
    EXPECT_EQ(fs.files["A.TXT"], "old a");
    EXPECT_EQ(fs.files["B.TXT"], "old b");
    EXPECT_EQ(fs.pendingOutputs(), 0);

    Channels channels(fs);
    channels.openOutput("a.txt", 4);
    channels.openOutput("b.txt", 5);  // nothing written: an empty file
    printText(channels.output(4), "new\x1a", PrintEnd::NewLine);
    // Channels 4 and 5 are still open here: commitAll needs no closeChannel before it.
    channels.commitAll();
    EXPECT_EQ(fs.files["A.TXT"], "new\x1a\r\n");
    EXPECT_EQ(fs.files["B.TXT"], "");
    // The record's creation, the renames and the record's removal made durable.
    EXPECT_EQ(fs.calls(FileOp::SyncDirectories), 3);
}

TEST(Channels, AllFilesAreSyncedBeforeAnyIsReplaced) {
    FakeFileSystem fs;
    fs.files["A"] = "old";
    // The first sync succeeds and the second fails. A commit that replaced each file right after
    // its own sync would already have overwritten "A" by then.
    fs.failAt(FileOp::Sync, 2, 57);
    Channels channels(fs);
    channels.openOutput("a", 1);
    channels.openOutput("b", 2);
    channels.closeChannel(1);
    channels.closeChannel(2);
    // The closes above are not wrapped in errorOf, so the failing sync has to come from commitAll
    // and not from closeChannel.
    EXPECT_EQ(errorOf([&] { channels.commitAll(); }), 57);
    channels.discardAll();
    EXPECT_EQ(fs.calls(FileOp::Replace), 0);
    EXPECT_EQ(fs.files["A"], "old");
    EXPECT_EQ(fs.files.count("B"), 0u);
    EXPECT_EQ(fs.pendingOutputs(), 0);
}

TEST(Channels, LargeOutputIsWrittenInBlocks) {
    FakeFileSystem fs;
    Channels channels(fs);
    channels.openOutput("big", 1);
    const std::string line(1000, 'q');
    for (int i = 0; i < 1000; ++i) {
        printText(channels.output(1), line, PrintEnd::NewLine);
    }
    // 1000 lines of 1002 bytes make 1002000 bytes. At least three writes before the close show
    // that the text is not held in memory until then.
    EXPECT_GE(fs.calls(FileOp::Write), 3);
    // failAt counts calls from the start of fs, hence the calls so far plus one: the next write,
    // which closeChannel makes for the text still buffered.
    fs.failAt(FileOp::Write, fs.calls(FileOp::Write) + 1, 61);
    EXPECT_EQ(errorOf([&] { channels.closeChannel(1); }), 61);
    // The channel is closed all the same.
    EXPECT_EQ(errorOf([&] { channels.closeChannel(1); }), 0);
}

TEST(Channels, ReadErrorsCarryTheirCode) {
    FakeFileSystem fs;
    fs.files["F"] = "line one\r\nline two\r\n";
    // Two reads of five bytes bring exactly "line one\r\n", so the third read fails at the start
    // of the second line.
    fs.failAt(FileOp::Read, 3, 57);
    Channels channels(fs);
    channels.openInput("f", 1);
    // Were the failure taken for the end of the data, the loop would end with 62 instead of 57.
    EXPECT_EQ(errorOf([&] {
                  while (true) channels.readLine(1);
              }),
              57);
}

}  // namespace
}  // namespace ry
