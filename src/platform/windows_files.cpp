// The file layer on Windows. This is the only file that looks at Windows'
// error codes; each is turned here into the program's error code for the
// operation that met it. Names go to the system through the wide-character
// functions throughout: the program's names are CP437 bytes, widened here.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "base/run_error.h"

// The system's random source, RtlGenRandom, exported by advapi32 under this
// name; not every set of headers declares it.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace ry {
namespace {

enum class Operation { OpenInput, OpenOutput, Read, Write, Sync, Rename };

int errorCodeFor(DWORD err, Operation op) {
    const bool output = op != Operation::OpenInput && op != Operation::Read;
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return op == Operation::OpenInput ? code::kFileNotFound : code::kPathNotFound;
        case ERROR_PATH_NOT_FOUND:
            return code::kPathNotFound;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_CANT_RESOLVE_FILENAME:
            return op == Operation::OpenInput ? code::kFileNotFound : code::kPathNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return code::kPathFileAccessError;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        // A replacement that another program holding the target stopped.
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            return code::kPermissionDenied;
        case ERROR_TOO_MANY_OPEN_FILES:
            return output ? code::kTooManyFiles : code::kFileNotFound;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE:
            return code::kDiskFull;
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_NO_MEDIA_IN_DRIVE:
            return code::kDiskNotReady;
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_GEN_FAILURE:
        case ERROR_READ_FAULT:
        case ERROR_IO_DEVICE:
            return code::kDeviceIoError;
        case ERROR_WRITE_FAULT:
            return code::kDeviceFault;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
            return code::kOutOfMemory;
        default:
            switch (op) {
                case Operation::OpenInput:
                    return code::kFileNotFound;
                case Operation::OpenOutput:
                    return code::kTooManyFiles;
                default:
                    return code::kDeviceIoError;
            }
    }
}

[[noreturn]] void fail(Operation op, DWORD err = GetLastError()) {
    throw RunError(errorCodeFor(err, op));
}

std::wstring widened(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    const int size = static_cast<int>(bytes.size());
    for (const UINT codePage : {437u, static_cast<UINT>(CP_ACP)}) {
        const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
        return wide;
    }
    throw RunError(code::kFileNotFound);
}

bool sameIgnoringAsciiCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        wchar_t x = a[i];
        wchar_t y = b[i];
        if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - L'a' + L'A');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == L'\0';
}

// The name as the directory spells it: Windows finds a file whatever the
// case of the name, but a replaced file would take on the spelling it was
// asked for. A name not there yet stays in capitals.
std::wstring resolveName(const std::string& upper) {
    std::wstring name = widened(upper);
    if (name.find_first_of(L"*?") != std::wstring::npos) return name;
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(name.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return name;
    FindClose(search);
    // The search also matches short (8.3) names; only the long name counts.
    if (sameIgnoringAsciiCase(name, found.cFileName)) name = found.cFileName;
    return name;
}

std::wstring directoryPrefixOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring baseNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    if (!SystemFunction036(&bits, sizeof bits)) {
        // Not expected; the exclusive create keeps a guessed name harmless.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        bits = static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
               GetCurrentProcessId();
    }
    return bits;
}

// A name beside `target` that nothing uses yet: ".QUOTE.ASC." and twelve
// letters and digits drawn at random.
std::wstring unusedNameBeside(const std::wstring& target) {
    static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t bits = randomBits();
    std::wstring suffix;
    for (int i = 0; i < 12; ++i) {
        suffix += kDigits[bits % 36];
        bits /= 36;
    }
    return directoryPrefixOf(target) + L"." + baseNameOf(target) + L"." + suffix;
}

// The path of the file that `target` leads to. A target that is a symbolic
// link (or lies behind a junction) is written through: the file the link
// leads to is replaced and the link stays as it is. Empty when the system
// cannot tell (some network and RAM drives), which matters only for a link.
std::wstring finalPathOf(const std::wstring& target) {
    HANDLE file =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(Operation::OpenOutput);
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= path.size()) {
        path.resize(n);
        n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (n == 0 || n >= path.size()) return std::wstring();
    path.resize(n);
    return path;
}

class WindowsInputFile : public InputFile {
public:
    explicit WindowsInputFile(HANDLE file) : file_(file) {}
    ~WindowsInputFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    void close() override {
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) fail(Operation::Read);
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        const DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
        DWORD n = 0;
        if (!ReadFile(file_, buffer, wanted, &n, nullptr)) {
            const DWORD err = GetLastError();
            if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
            fail(Operation::Read, err);
        }
        return n;
    }

private:
    HANDLE file_;
};

class WindowsOutputFile : public OutputFile {
public:
    WindowsOutputFile(HANDLE file, std::wstring temporary, std::wstring target)
        : file_(file), temporary_(std::move(temporary)), target_(std::move(target)) {}

    ~WindowsOutputFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        // The temporary holds the new content if the target was not
        // replaced; the backup holds the old one if it was.
        if (swap_ != Swap::MovedIn) DeleteFileW(temporary_.c_str());
        if (!backup_.empty()) DeleteFileW(backup_.c_str());
    }

    void write(const char* bytes, std::size_t count) override {
        while (count > 0) {
            const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
            DWORD n = 0;
            if (!WriteFile(file_, bytes, chunk, &n, nullptr)) fail(Operation::Write);
            if (n == 0) throw RunError(code::kDiskFull);
            bytes += n;
            count -= n;
        }
    }

    void sync() override {
        if (!FlushFileBuffers(file_)) fail(Operation::Sync);
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) fail(Operation::Sync);
    }

    void replaceTarget() override {
        if (GetFileAttributesW(target_.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = GetLastError();
            if (err != ERROR_FILE_NOT_FOUND) fail(Operation::Rename, err);
            // No target yet: the new file takes its name.
            if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                fail(Operation::Rename);
            }
            swap_ = Swap::MovedIn;
            return;
        }
        // The old content is kept under a backup name, so the replacement
        // can be undone while the run may still fail.
        const std::wstring backup = unusedNameBeside(target_);
        if (!ReplaceFileW(target_.c_str(), temporary_.c_str(), backup.c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                          nullptr)) {
            const DWORD err = GetLastError();
            if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The old file went to the backup name and the new one did
                // not follow: the old one goes back. Should that fail too,
                // the backup stays, the only copy of the old content.
                MoveFileExW(backup.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
            } else if (GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES) {
                // The target kept its content; a backup made of it, if any,
                // is a copy of no use.
                DeleteFileW(backup.c_str());
            }
            fail(Operation::Rename, err);
        }
        backup_ = backup;
        swap_ = Swap::Replaced;
    }

    void restoreTarget() override {
        switch (swap_) {
            case Swap::Replaced:
                if (MoveFileExW(backup_.c_str(), target_.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                    backup_.clear();
                    swap_ = Swap::None;
                }
                break;
            case Swap::MovedIn:
                if (MoveFileExW(target_.c_str(), temporary_.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    swap_ = Swap::None;
                }
                break;
            case Swap::None:
                break;
        }
    }

private:
    enum class Swap { None, Replaced, MovedIn };

    HANDLE file_;
    std::wstring temporary_;
    std::wstring target_;
    std::wstring backup_;  // the old content after a replacement
    Swap swap_ = Swap::None;
};

class WindowsFileSystem : public FileSystem {
public:
    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        const std::wstring path = resolveName(name);
        // Shared as a POSIX open is: others may read, write, rename and
        // replace the file meanwhile.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) fail(Operation::OpenInput);
        return std::make_unique<WindowsInputFile>(file);
    }

    std::unique_ptr<OutputFile> openOutput(const std::string& name) override {
        std::wstring target = resolveName(name);
        WIN32_FILE_ATTRIBUTE_DATA info;
        bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info) != 0;
        if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) fail(Operation::OpenOutput);
        if (exists && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // Asked of every file, not only of those marked as links: some
            // links (those of a POSIX file system under a compatibility
            // layer, for one) carry no mark.
            std::wstring final = finalPathOf(target);
            if (final.empty() && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                throw RunError(code::kPathFileAccessError);
            }
            if (!final.empty()) {
                target = std::move(final);
                if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info)) {
                    fail(Operation::OpenOutput);
                }
            }
        }
        DWORD attributes = FILE_ATTRIBUTE_NORMAL;
        if (exists) {
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                throw RunError(code::kPathFileAccessError);
            }
            // Whether the file may be written at all (its access list,
            // another program holding it), before any work is done.
            HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe == INVALID_HANDLE_VALUE) fail(Operation::OpenOutput);
            CloseHandle(probe);
            // The new file looks like the old one; the replacement brings
            // over its access list and creation time.
            const DWORD kept =
                info.dwFileAttributes &
                (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if (kept != 0) attributes = kept;
        }

        for (int attempt = 0;; ++attempt) {
            std::wstring temporary = unusedNameBeside(target);
            HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      attributes, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                return std::make_unique<WindowsOutputFile>(file, std::move(temporary), target);
            }
            const DWORD err = GetLastError();
            if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100) {
                fail(Operation::OpenOutput, err);
            }
        }
    }

    // Renames with MOVEFILE_WRITE_THROUGH are durable when they return; a
    // replacement is a change of the directory that the file system
    // journals, and Windows has no call that flushes one directory.
    void syncDirectories() override {}
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

}  // namespace ry
