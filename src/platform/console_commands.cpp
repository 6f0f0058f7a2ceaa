#include "platform/console_commands.h"

#include <vector>

namespace ry {
namespace {

// SGR colours run red, green, yellow, blue...; console attributes have blue
// in bit 0, green in bit 1, red in bit 2, as the PC does.
constexpr std::uint16_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char16_t kReplacement = 0xFFFD;

// The numbers of a CSI sequence's parameters; an empty one is 0.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> out(1, 0);
    for (char c : parameters) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9' && out.back() < 10000) {
            out.back() = out.back() * 10 + (c - '0');
        }
    }
    return out;
}

// How many bytes the UTF-8 sequence led by `lead` has; 0 for a byte that
// leads none.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
        return;
    }
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
}

// Appends the UTF-8 character at `at` of `input` to `run` as UTF-16, or the
// replacement character for a byte that begins none; returns the bytes taken,
// 0 when the character is cut off by the end of `input`.
std::size_t appendGlyph(std::string_view input, std::size_t at, std::u16string& run) {
    const auto byte = static_cast<unsigned char>(input[at]);
    const std::size_t length = utf8Length(byte);
    if (length == 0) {
        run += kReplacement;
        return 1;
    }
    if (at + length > input.size()) return 0;
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(input[at + k]);
        if ((next & 0xC0) != 0x80) {
            run += kReplacement;
            return 1;
        }
        code = (code << 6) | (next & 0x3F);
    }
    appendUtf16(run, code);
    return length;
}

}  // namespace

void ConsoleCommandDecoder::decode(std::string_view input, ConsoleCommands& out) {
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_;
        joined.append(input);
        pending_.clear();
        input = joined;
    }
    std::u16string run;
    auto flush = [&] {
        if (!run.empty()) out.glyphs(run);
        run.clear();
    };
    std::size_t i = 0;
    while (i < input.size()) {
        const auto byte = static_cast<unsigned char>(input[i]);
        if (byte == 0x1B) {
            if (i + 1 == input.size()) break;  // the rest comes with the next write
            if (input[i + 1] != '[') {
                i += 2;  // an escape of no sequence the renderer writes
                continue;
            }
            std::size_t end = i + 2;
            while (end < input.size() && (static_cast<unsigned char>(input[end]) < 0x40 ||
                                          static_cast<unsigned char>(input[end]) > 0x7E)) {
                ++end;
            }
            if (end == input.size()) break;
            flush();
            sequence(input.substr(i + 2, end - i - 2), input[end], out);
            i = end + 1;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            flush();
            if (byte == '\r' || byte == '\n' || byte == '\a' || byte == '\b' || byte == '\t') {
                out.control(static_cast<char16_t>(byte));
            }
            ++i;
            continue;
        }
        const std::size_t taken = appendGlyph(input, i, run);
        if (taken == 0) break;  // the rest comes with the next write
        i += taken;
    }
    flush();
    pending_.assign(input.substr(i));
}

void ConsoleCommandDecoder::sequence(std::string_view parameters, char final,
                                     ConsoleCommands& out) {
    switch (final) {
        case 'H': {  // cursor position: row;column, each 1 when left out
            const std::vector<int> n = numbers(parameters);
            out.moveTo(n[0] < 1 ? 1 : n[0], n.size() < 2 || n[1] < 1 ? 1 : n[1]);
            break;
        }
        case 'J':  // erase: only the whole display
            if (numbers(parameters)[0] == 2) out.clearWindow();
            break;
        case 'm':
            colours(parameters, out);
            break;
        default:
            break;
    }
}

void ConsoleCommandDecoder::colours(std::string_view parameters, ConsoleCommands& out) {
    std::uint16_t attribute = attribute_;
    for (int n : numbers(parameters)) {
        if (n == 0) {
            attribute = ownAttribute_;
        } else if (n >= 30 && n <= 37) {
            attribute = static_cast<std::uint16_t>((attribute & 0xF0) | kConsoleColour[n - 30]);
        } else if (n >= 90 && n <= 97) {
            attribute = static_cast<std::uint16_t>((attribute & 0xF0) | 8 | kConsoleColour[n - 90]);
        } else if (n >= 40 && n <= 47) {
            attribute =
                static_cast<std::uint16_t>((attribute & 0x0F) | kConsoleColour[n - 40] << 4);
        }
    }
    if (attribute != attribute_) {
        attribute_ = attribute;
        out.setAttribute(attribute);
    }
}

}  // namespace ry
