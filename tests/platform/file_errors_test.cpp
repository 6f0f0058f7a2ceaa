// How a failure the system reports is worded, without a file system.

#include "platform/file_errors.h"

#include <gtest/gtest.h>

namespace ry {
namespace {

// The advice an operator gets, and the path a failure names beside the
// board's name, follow from what was done and what the system said.
TEST(FileErrors, AFailureNamesTheLinksTargetAndAdvisesOnAMissingInputOrAReadOnlyDisk) {
    using Op = FileOperation;
    // A missing file brings its advice only for an input; for an output the same answer of the
    // system gives none. A read-only disk is advised on for an output and a rename alike.
    const struct {
        Op op;
        bool noSuchFile, readOnlyFiles;
        // Where the name led. If that is the file's own name, as with QUOTE.ASC in the second row,
        // there was no link to tell of and the error shows no target.
        std::string target;
        // First the hint the caller passes in, then the one the error must carry. Anything but
        // None from the caller wins.
        Hint given, hint;
        std::string shownTarget;
    } cases[] = {
        {Op::OpenInput, true, false, "", Hint::None, Hint::NoSuchFile, ""},
        {Op::OpenInput, true, false, "QUOTE.ASC", Hint::None, Hint::NoSuchFile, ""},
        // Through a link that leads nowhere: the input is there, its file is not.
        {Op::OpenInput, true, false, "/srv/gone", Hint::None, Hint::None, "/srv/gone"},
        {Op::OpenOutput, true, false, "", Hint::None, Hint::None, ""},
        {Op::Rename, false, true, "", Hint::None, Hint::ReadOnlyFileSystem, ""},
        {Op::OpenOutput, false, true, "/srv/q", Hint::None, Hint::ReadOnlyFileSystem, "/srv/q"},
        // What the caller knows comes first.
        {Op::OpenOutput, false, true, "", Hint::DirectoryNotWritable, Hint::DirectoryNotWritable,
         ""},
        {Op::OpenInput, true, false, "", Hint::LibraryChanged, Hint::LibraryChanged, ""},
    };
    for (const auto& k : cases) {
        // The braces hold what the system said: code, cause, and the two flags that the advice is
        // drawn from.
        const RunError error =
            systemError(k.op, {code::kPathNotFound, "gone", k.noSuchFile, k.readOnlyFiles},
                        "QUOTE.ASC", "cannot open", k.target, k.given);
        EXPECT_EQ(error.hint(), k.hint) << static_cast<int>(k.op) << " " << k.target;
        EXPECT_EQ(error.target(), k.shownTarget) << static_cast<int>(k.op) << " " << k.target;
        // Code and cause must come through unchanged, whatever hint or target was chosen.
        EXPECT_EQ(error.code(), code::kPathNotFound);
        EXPECT_EQ(error.cause(), "gone");
    }
}

TEST(FileErrors, ARunThatWaitedForTheBoardSaysHowLongInWholeSecondsRoundedUp) {
    // A part of a second counts as a whole one: 2000 ms stays at 2 seconds and 2001 ms gives 3.
    const struct {
        long long milliseconds;
        std::string cause;
    } cases[] = {
        {1001, "another run still holds it after 2 seconds"},
        {2000, "another run still holds it after 2 seconds"},
        {2001, "another run still holds it after 3 seconds"},
        {30000, "another run still holds it after 30 seconds"},
    };
    for (const auto& k : cases) {
        const RunError error = boardHeld("/srv/bbs", "cannot lock the board directory",
                                         std::chrono::milliseconds(k.milliseconds));
        EXPECT_EQ(error.code(), code::kDeviceUnavailable);
        EXPECT_EQ(error.cause(), k.cause) << k.milliseconds;
    }
}

TEST(FileErrors, TheSystemsWordsBecomeOnePlainLineWithoutItsFullStop) {
    // A line break or a byte outside ASCII becomes one space each, then spaces and full stops are
    // cut from the end. So "Two lines.", CR, LF keeps its inner stop and gets two spaces before
    // "Of words". If nothing is left, as with " .", the number takes the place of the words.
    const struct {
        std::string text;
        std::string cause;
    } cases[] = {
        {"Access is denied.\r\n", "Access is denied"},
        {"The process cannot access the file because it is being used by another process.\r\n",
         "The process cannot access the file because it is being used by another process"},
        {"Two lines.\r\nOf words.\r\n", "Two lines.  Of words"},
        {"Caf\xe9 ferm\xe9...", "Caf  ferm"},
        {"", "system error 1920"},
        {" .\r\n", "system error 1920"},
    };
    // The number is passed in each case but may show only where the text gives no words.
    for (const auto& k : cases) EXPECT_EQ(plainCause(k.text, 1920), k.cause) << k.text;
}

}  // namespace
}  // namespace ry
