/*
 * Works on names and paths purely as strings and facts, without touching the file system. Paths
 * are split and joined in either system's style, and "." stands for the current directory
 * throughout, so that a bare name splits and joins back unchanged. Temporary names are recognised
 * by the same tag and length that the constants here fix, and judgeStep decides one step of a walk
 * along a path from what the caller found there.
 */
#include "platform/file_names.h"

namespace ry {
namespace {

constexpr std::string_view kOldSuffix = ".old";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kTag = kTemporaryTag;
constexpr std::string_view kRandomDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

bool letterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view separators(PathStyle style) {
    return style == PathStyle::Posix ? "/" : "\\/";
}

}  // namespace

std::string directoryOf(std::string_view path, PathStyle style) {
    const auto slash = path.find_last_of(separators(style));
    if (slash == std::string_view::npos) return ".";
    // For "/a" the part before the slash is empty, which would not name the root.
    if (slash == 0 && style == PathStyle::Posix) return "/";
    return std::string(path.substr(0, slash));
}

std::string baseNameOf(std::string_view path, PathStyle style) {
    const auto slash = path.find_last_of(separators(style));
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathIn(std::string_view directory, std::string_view entry, PathStyle style) {
    if (directory == ".") return std::string(entry);
    return std::string(directory) + (style == PathStyle::Posix ? '/' : '\\') + std::string(entry);
}

std::string shownDirectory(std::string_view directory, std::string_view current, PathStyle style) {
    if (directory == ".") return std::string(current);
    if (style == PathStyle::Windows || directory.starts_with('/')) return std::string(directory);
    return std::string(current) + "/" + std::string(directory);
}

// Of several entries that differ only in ASCII case the smallest by byte value wins, "BOARD"
// before "board", so the result does not depend on the order in which entries are offered.
void SpellingChoice::consider(std::string_view entry) {
    if (!sameIgnoringAsciiCase<char>(upper_, entry)) return;
    if (found_.empty() || entry < found_) found_ = entry;
}

std::string randomPart(std::uint64_t bits) {
    std::string part;
    // Takes base 36 digits, lowest first, and always six of them: 37 gives "110000". The fixed
    // length is what isTemporaryOf counts on.
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        part += kRandomDigits[static_cast<std::size_t>(bits % kRandomDigits.size())];
        bits /= kRandomDigits.size();
    }
    return part;
}

bool isTemporaryOf(std::string_view entry, std::string_view base) {
    // The exact length is compared first, which keeps the indexing and the cuts after it within
    // the entry.
    if (entry.size() != 1 + base.size() + kTag.size() + kRandomLength || entry[0] != '.' ||
        entry.substr(1, base.size()) != base ||
        entry.substr(1 + base.size(), kTag.size()) != kTag) {
        return false;
    }
    for (char c : entry.substr(1 + base.size() + kTag.size())) {
        if (!letterOrDigit(c)) return false;
    }
    return true;
}

bool isLeftoverOf(std::string_view entry, std::string_view base) {
    // Both the temporary and the name oldContentName makes from it count as leftovers.
    if (entry.ends_with(kOldSuffix)) entry.remove_suffix(kOldSuffix.size());
    return isTemporaryOf(entry, base);
}

std::string oldContentName(const std::string& temporary) {
    return temporary + std::string(kOldSuffix);
}

std::string linkDestination(std::string_view link, std::string_view content) {
    // A relative destination starts at the link's own directory: "b" in the link "/x/a" leads to
    // "/x/b". Parts such as ".." are kept as they are.
    if (content.empty() || content[0] == '/') return std::string(content);
    return pathIn(directoryOf(link, PathStyle::Posix), content, PathStyle::Posix);
}

StepVerdict judgeStep(const WalkStep& step) {
    // Tested before anything else, so a chain of links ends here even where each link could be
    // followed.
    if (step.entry == EntryKind::Link && step.links >= kMostLinks) return StepVerdict::Loop;
    // As root, a directory others may write is passed only if it is sticky and the entry is root's
    // own, and then only through a link or a directory that is not the last step. A last entry
    // that is missing, a file or a directory is refused there.
    if (step.asRoot && !step.rootsAlone) {
        const bool passes = step.rootsSticky && step.entryIsRoots &&
                            (step.entry == EntryKind::Link ||
                             (step.entry == EntryKind::Directory && !step.last));
        if (!passes) return StepVerdict::Refuse;
    }
    switch (step.entry) {
        case EntryKind::Link:
            return StepVerdict::Follow;
        case EntryKind::Directory:
            return step.last ? StepVerdict::Arrive : StepVerdict::Enter;
        case EntryKind::Missing:
            return step.last ? StepVerdict::Arrive : StepVerdict::NotThere;
        case EntryKind::Other:
            break;
    }
    // Something that is neither a link nor a directory can end a path but not lead further.
    return step.last ? StepVerdict::Arrive : StepVerdict::NotDirectory;
}

}  // namespace ry
