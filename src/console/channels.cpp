#include "console/channels.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>

#include "base/run_error.h"
#include "console/line_scan.h"
#include "console/number_text.h"

namespace ry {
namespace {

constexpr std::size_t kBlockSize = 1 << 18;
constexpr int kEndOfData = -1;
constexpr char kEndOfFileMark = 26;

std::string inCapitals(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

void checkNumber(int channel) {
    if (channel < Channels::kFirst || channel > Channels::kLast) {
        throw RunError(code::kBadFileNumber);
    }
}

}  // namespace

struct InputChannel {
    std::unique_ptr<InputFile> file;
    std::unique_ptr<char[]> buffer;
    std::size_t length = 0;
    std::size_t position = 0;
    bool ended = false;

    // The next byte, or kEndOfData once the file is exhausted or the byte 26
    // has been met; from then on the end is all there is.
    int get() {
        if (position == length && !refill()) return kEndOfData;
        char b = buffer[position];
        if (b == kEndOfFileMark) {
            ended = true;
            return kEndOfData;
        }
        ++position;
        return static_cast<unsigned char>(b);
    }
    int peek() {
        int b = get();
        if (b != kEndOfData) --position;
        return b;
    }
    // Gives back the byte just taken by get().
    void unget() { --position; }

    bool refill() {
        if (ended) return false;
        length = file->read(buffer.get(), kBlockSize);
        position = 0;
        if (length == 0) ended = true;
        return length > 0;
    }
};

class OutputChannel : public PrintTarget {
public:
    explicit OutputChannel(std::unique_ptr<OutputFile> file)
        : file_(std::move(file)), buffer_(new char[kBlockSize]) {}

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
                column_ = column_ % 256 + 1;
            }
        }
        while (!bytes.empty()) {
            std::size_t n = std::min(bytes.size(), kBlockSize - used_);
            std::copy_n(bytes.data(), n, buffer_.get() + used_);
            used_ += n;
            bytes.remove_prefix(n);
            if (used_ == kBlockSize) flush();
        }
    }

    std::unique_ptr<OutputFile> close() {
        flush();
        return std::move(file_);
    }

private:
    void flush() {
        if (used_ == 0) return;
        std::size_t n = used_;
        used_ = 0;
        file_->write(buffer_.get(), n);
    }

    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int column_ = 1;
};

Channels::Channels(FileSystem& files) : files_(files) {}

Channels::~Channels() = default;

void Channels::checkFree(int channel) const {
    checkNumber(channel);
    if (inputs_[channel] || outputs_[channel]) throw RunError(code::kFileAlreadyOpen);
}

void Channels::openInput(std::string_view name, int channel) {
    checkFree(channel);
    auto file = files_.openInput(inCapitals(name));
    auto in = std::make_unique<InputChannel>();
    try {
        in->buffer.reset(new char[kBlockSize]);
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfMemory);
    }
    in->file = std::move(file);
    inputs_[channel] = std::move(in);
}

void Channels::openOutput(std::string_view name, int channel) {
    checkFree(channel);
    auto file = files_.openOutput(inCapitals(name));
    try {
        outputs_[channel] = std::make_unique<OutputChannel>(std::move(file));
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfMemory);
    }
}

void Channels::closeChannel(int channel) {
    checkNumber(channel);
    if (auto& in = inputs_[channel]) {
        std::unique_ptr<InputChannel> closing = std::move(in);
        closing->file->close();
    }
    if (auto& out = outputs_[channel]) {
        // The channel is closed even when its last write-out fails.
        std::unique_ptr<OutputChannel> closing = std::move(out);
        closed_.push_back(closing->close());
    }
}

InputChannel& Channels::input(int channel) {
    checkNumber(channel);
    if (!inputs_[channel]) throw RunError(code::kBadFileNumber);
    return *inputs_[channel];
}

OutputChannel& Channels::outputChannel(int channel) {
    checkNumber(channel);
    if (!outputs_[channel]) throw RunError(code::kBadFileNumber);
    return *outputs_[channel];
}

PrintTarget& Channels::output(int channel) {
    return outputChannel(channel);
}

std::string Channels::readLine(int channel) {
    InputChannel& in = input(channel);
    int b = in.get();
    if (b == kEndOfData) throw RunError(code::kInputPastEnd);
    std::string line;
    try {
        bool afterLineFeed = false;  // a LF of the line's text was the last byte
        for (; b != kEndOfData; b = in.get()) {
            if (b == 13 && !afterLineFeed) {
                if (in.peek() == 10) in.get();
                break;
            }
            afterLineFeed = b == 10 || (afterLineFeed && b == 0);
            if (b == 0) continue;
            if (line.size() == kMaxLineLength) throw RunError(code::kIllegalFunctionCall);
            line += static_cast<char>(b);
        }
    } catch (const std::bad_alloc&) {
        throw RunError(code::kOutOfStringSpace);
    }
    return line;
}

std::uint64_t Channels::passLines(int channel, char only, std::uint64_t limit,
                                  LineScanState* seen) {
    InputChannel& in = input(channel);
    LineScanState own;
    LineScanState& state = seen ? *seen : own;
    state = LineScanState{};
    ScanStop stop = ScanStop::BlockDone;
    while (stop == ScanStop::BlockDone && (in.position < in.length || in.refill())) {
        std::size_t consumed = 0;
        stop = scanLines(in.buffer.get() + in.position, in.length - in.position, only, limit,
                         kMaxLineLength, state, consumed);
        in.position += consumed;
    }
    if (stop == ScanStop::EndMark) in.ended = true;
    if (stop == ScanStop::Limit) {
        // The CR that ended the last line takes a LF after it along.
        if (state.pendingLineFeed && in.peek() == 10) in.get();
    } else {
        endLines(state);  // the last line, ended by the end of the data
    }
    return state.found;
}

bool Channels::atEnd(int channel) {
    return input(channel).peek() == kEndOfData;
}

namespace {

// Turns the characters of one field into a number as they come: an optional
// sign, digits with an optional point, an optional exponent (E or D, either
// case, optional sign, digits). The first character that does not fit ends
// the number; the rest of the field is passed over. Blanks, TAB, LF and CR
// are ignored wherever they stand.
class NumberParser {
public:
    void take(int c) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || state_ == State::Done) return;
        switch (state_) {
            case State::Start:
                state_ = State::Integer;
                if (c == '+' || c == '-') {
                    negative_ = c == '-';
                    return;
                }
                take(c);
                return;
            case State::Integer:
            case State::Fraction:
                if (c >= '0' && c <= '9') {
                    addDigit(c);
                } else if (c == '.' && state_ == State::Integer) {
                    state_ = State::Fraction;
                } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && anyDigit_) {
                    state_ = State::ExponentSign;
                } else {
                    state_ = State::Done;
                }
                return;
            case State::ExponentSign:
                state_ = State::Exponent;
                if (c == '+' || c == '-') {
                    exponentNegative_ = c == '-';
                    return;
                }
                take(c);
                return;
            case State::Exponent:
                if (c >= '0' && c <= '9') {
                    if (exponent_ < 1000000000) exponent_ = exponent_ * 10 + (c - '0');
                } else {
                    state_ = State::Done;
                }
                return;
            case State::Done:
                return;
        }
    }

    // The value as a single; raises 6 beyond the range of a single.
    float value() const {
        if (!anyDigit_ || digits_.empty()) return negative_ ? -0.0f : 0.0f;
        long long exp = shift_ + (exponentNegative_ ? -exponent_ : exponent_);
        std::string text = (negative_ ? "-0." : "0.") + digits_ + "e" + std::to_string(exp);
        errno = 0;
        double wide = std::strtod(text.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(wide)) throw RunError(code::kOverflow);
        errno = 0;
        float narrow = std::strtof(text.c_str(), nullptr);
        if (std::isinf(narrow)) throw RunError(code::kOverflow);
        return narrow;
    }

private:
    enum class State { Start, Integer, Fraction, ExponentSign, Exponent, Done };
    static constexpr std::size_t kKeptDigits = 800;  // far more than a double can tell apart

    void addDigit(int c) {
        anyDigit_ = true;
        const bool integer = state_ == State::Integer;
        if (digits_.empty() && c == '0') {
            if (!integer) --shift_;  // a leading zero after the point
            return;
        }
        if (digits_.size() < kKeptDigits) {
            digits_ += static_cast<char>(c);
            if (integer) ++shift_;
        } else if (integer) {
            ++shift_;
        }
    }

    State state_ = State::Start;
    bool negative_ = false;
    bool anyDigit_ = false;
    std::string digits_;  // significant digits, value 0.digits x 10^shift
    long long shift_ = 0;
    bool exponentNegative_ = false;
    long long exponent_ = 0;
};

}  // namespace

float Channels::readNumber(int channel) {
    InputChannel& in = input(channel);
    int b = in.get();
    while (b == ' ') b = in.get();
    if (b == kEndOfData) throw RunError(code::kInputPastEnd);

    NumberParser parser;
    bool skipBlanksAfter = false;
    for (;; b = in.get()) {
        if (b == kEndOfData) {
            skipBlanksAfter = true;
            break;
        }
        if (b == ',') break;
        if (b == ' ') {
            skipBlanksAfter = true;
            break;
        }
        if (b == 13) {
            if (in.peek() == 10) in.get();
            break;
        }
        if (b == 10) {
            parser.take(b);
            // A CR right after a LF inside the field is dropped.
            if (in.peek() == 13) in.get();
            continue;
        }
        if (b == 0) continue;
        parser.take(b);
    }
    if (skipBlanksAfter) {
        int c = in.get();
        while (c == ' ') c = in.get();
        if (c == 13) {
            if (in.peek() == 10) in.get();
        } else if (c != ',' && c != kEndOfData) {
            in.unget();
        }
    }
    return parser.value();
}

void Channels::writeNumber(int channel, float value) {
    OutputChannel& out = outputChannel(channel);
    printText(out, writeForm(value), PrintEnd::NewLine);
}

void Channels::commitAll() {
    for (int ch = kFirst; ch <= kLast; ++ch) closeChannel(ch);
    // Everything durable first; then the targets are swapped in, and taken
    // back should a later one fail, so that a failed run changes no file.
    for (auto& file : closed_) file->sync();
    std::size_t replaced = 0;
    try {
        for (; replaced < closed_.size(); ++replaced) closed_[replaced]->replaceTarget();
        files_.syncDirectories();
    } catch (...) {
        while (replaced > 0) closed_[--replaced]->restoreTarget();
        throw;
    }
    closed_.clear();
}

void Channels::discardAll() {
    for (auto& in : inputs_) in.reset();
    for (auto& out : outputs_) out.reset();
    closed_.clear();
}

}  // namespace ry
