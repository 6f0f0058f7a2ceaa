#pragma once
// Numbered channels: every file of the program is read or written through
// one, opened for input or for output on a file of the current directory,
// read or written strictly front to back, and closed.
//
// Input follows the PC's text-file rules: CR or CR LF ends a line, a LF on
// its own is part of the line, NUL bytes vanish and the byte 26 ends the
// data. Output goes through the print engine with the file's properties:
// unlimited width, CR LF line ends, every byte written as it is.
//
// Output never touches a target before the run has succeeded: each output
// channel writes a new temporary file of the board transaction, hands it
// over when it is closed, and only `commitAll` at a normal end puts the
// files in place, whole, in the order their channels were closed.
// `discardAll`, at the end of a failed run, removes them and changes nothing.
//
// A failure of a file operation names the file as the board spells it (in
// capitals for a file not found) and, where the file layer did not say,
// what was being done.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "console/print.h"
#include "platform/files.h"
#include "scan/file_pass.h"
#include "scan/line_scan.h"

namespace ry {

/// The longest line `readLine` collects; one byte more raises `code::kIllegalFunctionCall`.
inline constexpr std::size_t kMaxLineLength = 32766;

class OutputChannel;
struct InputChannel;

class Channels {
public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 255;

    explicit Channels(FileSystem& files);
    ~Channels();

    /// `name` is turned into capitals and looked up in the current directory.
    void openInput(std::string_view name, int channel);
    void openOutput(std::string_view name, int channel);
    /// Closing a channel that is not open does nothing.
    void closeChannel(int channel);

    /// One line without its line end; raises `code::kInputPastEnd` at the end of the data.
    std::string readLine(int channel);
    /// Reads lines as `readLine` would, keeping none, until `limit` lines
    /// that are exactly the byte `wanted` have been read or the data ends;
    /// returns how many such lines were read. Raises
    /// `code::kIllegalFunctionCall` for a long line as `readLine` does. With
    /// `seen`, the scan keeps its state there from a fresh state on, the notes
    /// `watch` asks for included, also when it raises.
    std::uint64_t passLines(int channel, char wanted, std::uint64_t limit,
                            LineScanState* seen = nullptr, const LineWatch& watch = {});
    /// One field converted to a single; raises `code::kInputPastEnd` at the end of the data.
    float readNumber(int channel);
    /// The first bytes (up to 64) read so far from the channel's file: all of
    /// a tiny file once it has been read, for checks of what it holds.
    std::string_view firstBytes(int channel);
    /// The name of the input channel's file as the board spells it.
    const std::string& fileName(int channel);

    /// The channel as the target of a print statement.
    PrintTarget& output(int channel);
    /// The write form of `value` and a line end.
    void writeNumber(int channel, float value);

    /// Takes the board for this run before any of its files is opened,
    /// waiting at most `wait` for another run; `outputs` are every file a
    /// run of the board writes (see BoardTransaction::lock).
    void lockBoard(std::string_view library, std::initializer_list<std::string_view> outputs,
                   std::chrono::milliseconds wait);

    /// Normal end of the program: closes every channel and puts every
    /// output file in place.
    void commitAll();
    /// End after a failure: closes every channel, changes no file.
    void discardAll();

    void setMappedReading(const MappedReading& how) { mappedReading_ = how; }
    /// See BoardTransaction::setSwapHook.
    void setSwapHook(std::function<void(std::size_t)> hook) { board_.setSwapHook(std::move(hook)); }

private:
    InputChannel& input(int channel);
    OutputChannel& outputChannel(int channel);
    void checkFree(int channel) const;

    FileSystem& files_;
    BoardTransaction board_;
    std::array<std::unique_ptr<InputChannel>, kLast + 1> inputs_;
    std::array<std::unique_ptr<OutputChannel>, kLast + 1> outputs_;
    MappedReading mappedReading_;
};

}  // namespace ry
