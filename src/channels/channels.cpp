/*
 * Gives the run numbered channels, each of them free, an input or an output. The reads of one
 * input share its buffer, so readLine goes on where readNumber or passLines stopped. Output bytes
 * gather in a block and go to a file that the board transaction has staged; closing the channel
 * writes out the rest and hands the file over as complete. commitAll ends a good run and
 * discardAll a failed one. Errors from the file layer pass through here to get the file's name
 * and, for most, what was being done.
 */
#include "channels/channels.h"

#include <algorithm>
#include <new>

#include "base/quote_store.h"
#include "base/run_error.h"
#include "channels/number_parser.h"
#include "console/number_text.h"
#include "scan/file_pass.h"
#include "scan/line_scan.h"

namespace ry {
namespace {

constexpr std::size_t kBlockSize = 1 << 18;
constexpr int kEndOfData = kNoMoreBytes;
constexpr char kEndOfFileMark = 26;

// What is said of the line `number` when it is too long to read.
std::string longLine(std::uint64_t number) {
    return "line " + std::to_string(number) + " is longer than " + std::to_string(kMaxLineLength) +
           " bytes";
}

// The channel's place in the tables; raises code::kBadFileNumber outside 1-255.
std::size_t slotOf(int channel) {
    if (channel < Channels::kFirst || channel > Channels::kLast) {
        throw RunError(code::kBadFileNumber);
    }
    // The number itself is the index, so place 0 stays unused.
    return static_cast<std::size_t>(channel);
}

}  // namespace

struct InputChannel {
    std::string name;  // as the board spells it (in capitals if unknown)
    std::unique_ptr<InputFile> file;
    ReadBuffer buffer;
    std::uint64_t linesRead = 0;  // the lines read or passed over so far

    // The next byte, or kEndOfData once the file is exhausted or the byte 26
    // has been met; from then on the end is all there is.
    int get() {
        if (buffer.position == buffer.length && !refill()) return kEndOfData;
        char b = buffer.bytes[buffer.position];
        if (b == kEndOfFileMark) {
            // The position stays on the mark, so a later get() meets it again and returns the end
            // once more.
            buffer.ended = true;
            return kEndOfData;
        }
        ++buffer.position;
        // Without the cast a byte of 128 or more could come out negative where char is signed.
        return static_cast<unsigned char>(b);
    }
    int peek() {
        int b = get();
        // get() moves on only when it returns a byte, so at the end there is nothing to step back
        // over.
        if (b != kEndOfData) --buffer.position;
        return b;
    }
    // Gives back the byte just taken by get().
    void unget() { --buffer.position; }

    bool refill() {
        try {
            return ry::refill(*file, buffer);
        } catch (RunError& error) {
            error.withFile(name).withAction("cannot read");
            throw;
        }
    }
};

class OutputChannel : public PrintTarget {
public:
    OutputChannel(std::string name, OutputFile& file)
        : name_(std::move(name)), file_(file), buffer_(new char[kBlockSize]) {}

    const std::string& name() const { return name_; }

    int column() const override { return column_; }
    int width() const override { return 255; }
    bool limitedWidth() const override { return false; }
    void lineEnd() override { writeBytes("\r\n"); }

    void writeBytes(std::string_view bytes) override {
        for (char b : bytes) {
            const auto byte = static_cast<unsigned char>(b);
            // The column counts the bytes that show: 32 and above, since
            // the last CR, modulo 256.
            if (byte == 13) {
                column_ = 1;
            } else if (byte >= 32) {
                // Runs from 1 to 256: at 255 the next byte gives 256, and at 256 it gives 256 %
                // 256 + 1 = 1.
                column_ = column_ % 256 + 1;
            }
        }
        // A full block is flushed at once, so there is room for at least one byte on each pass.
        // With 262000 bytes held and 300 to add, 144 fill the block of 262144, and the other 156
        // start the next one.
        while (!bytes.empty()) {
            std::size_t n = std::min(bytes.size(), kBlockSize - used_);
            std::copy_n(bytes.data(), n, buffer_.get() + used_);
            used_ += n;
            bytes.remove_prefix(n);
            if (used_ == kBlockSize) flush();
        }
    }

    // Bytes still in the block reach the file only through this call; destroying the channel
    // without it drops them.
    OutputFile& close() {
        flush();
        return file_;
    }

private:
    void flush() {
        if (used_ == 0) return;
        std::size_t n = used_;
        // Emptied before the write, so that a block whose write failed is not written again by a
        // later flush.
        used_ = 0;
        try {
            file_.write(buffer_.get(), n);
        } catch (RunError& error) {
            error.withFile(name_).withAction("cannot write");
            throw;
        }
    }

    std::string name_;
    OutputFile& file_;  // the board transaction's
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int column_ = 1;
};

Channels::Channels(FileSystem& files) : files_(files), board_(files) {}

Channels::~Channels() = default;

// Looks in both tables, since one number can't be an input and an output at once. It also checks
// the range, which lets the two open methods index the tables directly.
void Channels::checkFree(int channel) const {
    const std::size_t slot = slotOf(channel);
    if (inputs_[slot] || outputs_[slot]) throw RunError(code::kFileAlreadyOpen);
}

void Channels::openInput(std::string_view name, int channel) {
    checkFree(channel);
    std::string upper = inCapitals(name);
    std::unique_ptr<InputFile> file;
    try {
        file = files_.openInput(upper);
    } catch (RunError& error) {
        error.withFile(upper).withAction("cannot open");
        throw;
    }
    auto in = std::make_unique<InputChannel>();
    std::string found = file->foundName();
    in->name = found.empty() ? std::move(upper) : std::move(found);
    try {
        in->buffer.bytes.reset(new char[ReadBuffer::kSize]);
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfMemory);
    }
    in->file = std::move(file);
    // The table is filled last, so a failed opening leaves the channel free.
    inputs_[static_cast<std::size_t>(channel)] = std::move(in);
}

void Channels::openOutput(std::string_view name, int channel) {
    checkFree(channel);
    std::string upper = inCapitals(name);
    OutputFile* file = nullptr;
    try {
        file = &board_.stage(upper);
    } catch (RunError& error) {
        error.withFile(upper).withAction("cannot open for writing");
        throw;
    }
    try {
        outputs_[static_cast<std::size_t>(channel)] =
            std::make_unique<OutputChannel>(std::move(upper), *file);
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfMemory);
    }
}

// A channel in range that isn't open is passed over without an error; commitAll relies on this.
void Channels::closeChannel(int channel) {
    const std::size_t slot = slotOf(channel);
    if (auto& in = inputs_[slot]) {
        // Taken out of the table first, so the channel is free again even when closing the file
        // throws.
        std::unique_ptr<InputChannel> closing = std::move(in);
        try {
            closing->file->close();
        } catch (RunError& error) {
            error.withFile(closing->name).withAction("cannot close");
            throw;
        }
    }
    if (auto& out = outputs_[slot]) {
        // The channel is closed even when its last write-out fails; the
        // output is then not handed over, and goes with the failed run.
        std::unique_ptr<OutputChannel> closing = std::move(out);
        board_.complete(closing->close());
    }
}

InputChannel& Channels::input(int channel) {
    const std::size_t slot = slotOf(channel);
    if (!inputs_[slot]) throw RunError(code::kBadFileNumber);
    return *inputs_[slot];
}

OutputChannel& Channels::outputChannel(int channel) {
    const std::size_t slot = slotOf(channel);
    if (!outputs_[slot]) throw RunError(code::kBadFileNumber);
    return *outputs_[slot];
}

PrintTarget& Channels::output(int channel) {
    return outputChannel(channel);
}

// A last line without a line end still counts as a line; the error is raised only when no byte is
// left at the start.
std::string Channels::readLine(int channel) {
    InputChannel& in = input(channel);
    int b = in.get();
    if (b == kEndOfData) throw RunError(code::kInputPastEnd, in.name, "");
    std::string line;
    try {
        bool afterLineFeed = false;  // a LF of the line's text was the last byte
        for (; b != kEndOfData; b = in.get()) {
            // CR or CR LF ends the line, but a CR right after a LF is text, even with zero bytes
            // between them. So A LF CR B CR LF is one line of four bytes: A, LF, CR, B.
            if (b == 13 && !afterLineFeed) {
                if (in.peek() == 10) in.get();
                break;
            }
            afterLineFeed = b == 10 || (afterLineFeed && b == 0);
            if (b == 0) continue;
            // Checked before adding, so a line of exactly kMaxLineLength bytes passes; dropped
            // zero bytes don't count.
            if (line.size() == kMaxLineLength) {
                throw RunError(code::kIllegalFunctionCall, in.name, longLine(in.linesRead + 1));
            }
            line += static_cast<char>(b);
        }
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfStringSpace, in.name, "");
    }
    ++in.linesRead;
    return line;
}

std::uint64_t Channels::passLines(int channel, char wanted, std::uint64_t limit,
                                  LineScanState* seen, const LineWatch& watch) {
    InputChannel& in = input(channel);
    LineScanState own;
    LineScanState& state = seen ? *seen : own;
    // Cleared first, so results of an earlier pass in the caller's `seen` don't add to this one.
    state = LineScanState{};
    try {
        passFile(*in.file, in.buffer, {wanted, limit, kMaxLineLength, watch}, state,
                 mappedReading_);
    } catch (RunError& error) {
        if (error.code() == code::kIllegalFunctionCall) {
            // linesRead doesn't yet include this pass: with 10 lines read before and 4 passed now,
            // the line at fault is 15.
            error.withAction(longLine(in.linesRead + state.lines + 1));
        } else if (error.hint() != Hint::LibraryChanged) {
            error.withAction("cannot read");
        }
        error.withFile(in.name);
        throw;
    }
    in.linesRead += state.lines;
    return state.found;
}

// The reference is to the channel's own name and ends with the channel, so copy it before closing.
const std::string& Channels::fileName(int channel) {
    return input(channel).name;
}

std::string_view Channels::firstBytes(int channel) {
    return input(channel).buffer.head;
}

float Channels::readNumber(int channel) {
    InputChannel& in = input(channel);
    NumberParser parser;
    if (!readNumberField(in, parser)) throw RunError(code::kInputPastEnd, in.name, "");
    try {
        return parser.value();
    } catch (RunError& error) {
        error.withFile(in.name).withAction("holds a number too large");
        throw;
    }
}

void Channels::writeNumber(int channel, float value) {
    OutputChannel& out = outputChannel(channel);
    printText(out, writeForm(value), PrintEnd::NewLine);
}

void Channels::lockBoard(std::string_view library, std::initializer_list<std::string_view> outputs,
                         std::chrono::milliseconds wait) {
    std::vector<std::string> names;
    // Put in capitals as the open methods do, so the lock and the openings use the same spelling.
    for (std::string_view name : outputs) names.push_back(inCapitals(name));
    board_.lock(inCapitals(library), names, wait);
}

void Channels::commitAll() {
    // Every output must be written out and complete before the commit. If a close throws, the
    // commit isn't reached, and the channels after it stay open until discardAll or destruction.
    for (int ch = kFirst; ch <= kLast; ++ch) closeChannel(ch);
    board_.commit();
}

void Channels::discardAll() {
    for (auto& in : inputs_) in.reset();
    // Dropped before the board discards, because an output channel refers to a file the board
    // holds. Its unwritten bytes are lost on purpose.
    for (auto& out : outputs_) out.reset();
    board_.discard();
}

}  // namespace ry
