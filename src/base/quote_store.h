#pragma once
// The quote store: the quote library, a text file in which quotes are
// separated by lines "^", and the counter file, which holds the number of
// the quote to publish next and the number of quotes as last counted, each
// on a line of its own in the write form of a number.
//
// Quotes are numbered from 1: quote k is the lines after the (k-1)-th
// separator line up to, not including, the k-th. Lines after the last
// separator line belong to no quote.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ry {

inline constexpr std::string_view kLibraryFile = "ry-quote.lib";
inline constexpr std::string_view kCounterFile = "ry-quote.cfg";
inline constexpr std::string_view kPlainBulletinFile = "quote.asc";
inline constexpr std::string_view kAnsiBulletinFile = "quote.ans";
/// The byte `c`, a letter a-z in capitals: the program's only change of
/// case (of switches and of file names), whatever the locale.
inline char capitalOf(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
/// A name as opening a file turns it: the letters a-z in capitals. Files
/// not found are created so, and texts for the operator name them so.
inline std::string inCapitals(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = capitalOf(c);
    return upper;
}
/// Every file a run of the board may write.
inline constexpr std::initializer_list<std::string_view> kOutputFiles = {
    kCounterFile, kPlainBulletinFile, kAnsiBulletinFile};

/// The separator line is exactly "^": nothing trimmed, so "^ " is quote text.
inline constexpr std::string_view kSeparatorLine = "^";

inline constexpr char kSeparatorByte = '^';

inline bool isSeparatorLine(std::string_view line) {
    return line == kSeparatorLine;
}

/// No limit on the lines to find.
inline constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

/// A count of lines as a single that grew by 1 per line: adding 1 to
/// 16777216 leaves it unchanged, so the count stops there.
inline float countToSingle(std::uint64_t count) {
    constexpr std::uint64_t kLargest = 16777216;
    return static_cast<float>(count < kLargest ? count : kLargest);
}

}  // namespace ry
