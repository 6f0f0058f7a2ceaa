// The commands the operator is advised to run, in the forms of each shell.
// End-to-end tests run the POSIX forms on boards (and the Windows stage the
// cmd form under wine); here each form is pinned, file name as given.

#include "store/advice.h"

#include <gtest/gtest.h>

namespace ry {
namespace {

// Pins the exact text of the advised commands: each row calls a builder while the table is
// initialised, and one loop then compares the results. In the cmd form, `>` starts the file and
// `>>` appends each later value; the redirection precedes `echo` because in `echo 1>file` cmd
// would take the 1 as a handle number. The iconv form writes to a second file, since redirecting
// onto its own input would empty it before it is read, and `&&` keeps the original if the
// conversion fails.
TEST(Advice, EachCommandInEachShell) {
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {counterFileCommand(Shell::Posix, "ry-quote.cfg", {"5", "3"}),
         "printf '5\\r\\n3\\r\\n' > ry-quote.cfg"},
        {counterFileCommand(Shell::Windows, "RY-QUOTE.CFG", {"1", "0"}),
         "cmd /c \">RY-QUOTE.CFG echo 1& >>RY-QUOTE.CFG echo 0\""},
        {counterFileCommand(Shell::Windows, "ry-quote.cfg", {"1.234568E+07", "3", "4"}),
         "cmd /c \">ry-quote.cfg echo 1.234568E+07& >>ry-quote.cfg echo 3& >>ry-quote.cfg echo "
         "4\""},
        {lineEndCommand(Shell::Posix, "ry-quote.lib"), "sed -i 's/\\r*$/\\r/' ry-quote.lib"},
        {lineEndCommand(Shell::Windows, "RY-QUOTE.LIB"),
         "$f = \"$PWD\\RY-QUOTE.LIB\"; $e = [Text.Encoding]::GetEncoding(28591); "
         "[IO.File]::WriteAllText($f, ([IO.File]::ReadAllText($f, $e) -replace '\\r*\\n', "
         "\"`r`n\"), $e)"},
        {cp437Command(Shell::Posix, "ry-quote.lib", "UTF-8"),
         "iconv -f UTF-8 -t CP437//TRANSLIT ry-quote.lib > ry-quote.lib.437 && mv "
         "ry-quote.lib.437 ry-quote.lib"},
        {cp437Command(Shell::Posix, "RY-QUOTE.LIB", "UTF-16LE"),
         "iconv -f UTF-16LE -t CP437//TRANSLIT RY-QUOTE.LIB > RY-QUOTE.LIB.437 && mv "
         "RY-QUOTE.LIB.437 RY-QUOTE.LIB"},
        {cp437Command(Shell::Windows, "RY-QUOTE.LIB", "UTF-16"),
         "$f = \"$PWD\\RY-QUOTE.LIB\"; [IO.File]::WriteAllText($f, [IO.File]::ReadAllText($f), "
         "[Text.Encoding]::GetEncoding(437))"},
        {cp437Command(Shell::Windows, "RY-QUOTE.LIB", "UTF-16LE"),
         "$f = \"$PWD\\RY-QUOTE.LIB\"; [IO.File]::WriteAllText($f, [IO.File]::ReadAllText($f, "
         "[Text.Encoding]::Unicode), [Text.Encoding]::GetEncoding(437))"},
        {byteOrderMarkCommand(Shell::Posix, "ry-quote.lib"),
         "sed -i '1s/^\\xEF\\xBB\\xBF//' ry-quote.lib"},
        {byteOrderMarkCommand(Shell::Windows, "RY-QUOTE.LIB"),
         cp437Command(Shell::Windows, "RY-QUOTE.LIB", "UTF-8")},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing row. The
    // last row's expected value is itself built by cp437Command, so it ties the Windows byte-order
    // mark advice to the UTF-8 conversion without spelling out its text.
    for (const auto& k : cases) EXPECT_EQ(k.expected, k.command);
}

}  // namespace
}  // namespace ry
