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
#include <cstdlib>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "platform/file_checks.h"
#include "platform/file_errors.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/signals.h"

// The system's random source, RtlGenRandom, exported by advapi32 under this
// name; not every set of headers declares it.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace ry {
namespace {

constexpr PathStyle kStyle = PathStyle::Windows;

using Operation = FileOperation;

int errorCodeFor(DWORD err, Operation op) {
    switch (err) {
        case ERROR_PATH_NOT_FOUND:
            return code::kPathNotFound;
        case ERROR_FILE_NOT_FOUND:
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
            return writesOutput(op) ? code::kTooManyFiles : code::kFileNotFound;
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
            return unknownCauseCode(op);
    }
}

// The system's words for `err`, in plain ASCII on one line.
std::string causeOf(DWORD err) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text),
        0, nullptr);
    std::string cause = plainCause(std::string_view(text, text != nullptr ? n : 0), err);
    if (text != nullptr) LocalFree(text);
    return cause;
}

// The error for the system's failure `err` of `op`. `file` is the name as
// found in the board, `target` the path worked on where that is another.
[[noreturn]] void fail(Operation op, const std::string& file, const std::string& action,
                       DWORD err = GetLastError(), const std::string& target = {},
                       Hint hint = Hint::None) {
    throw systemError(op, {errorCodeFor(err, op), causeOf(err), err == ERROR_FILE_NOT_FOUND, false},
                      file, action, target, hint);
}

// Fails as `fail` does, with the system's last error, once `file` is closed.
[[noreturn]] void failClosing(HANDLE file, Operation op, const std::string& name,
                              const std::string& action) {
    const DWORD err = GetLastError();
    CloseHandle(file);
    fail(op, name, action, err);
}

// The program's names are CP437 bytes; names the system gives back are
// narrowed the same way for messages.
std::string narrowed(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(437, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string(wide.begin(), wide.end());
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(437, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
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
    throw RunError(code::kFileNotFound, bytes, "cannot open", "the name has no Windows spelling");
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
    if (sameIgnoringAsciiCase<wchar_t>(name, found.cFileName)) name = found.cFileName;
    return name;
}

std::string currentDirectory() {
    std::wstring current(MAX_PATH, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (n == 0 || n >= current.size()) return ".";
    current.resize(n);
    return narrowed(current);
}

// The directory that holds `path`, as the operator would look for it.
std::string shownDirectoryOf(const std::string& path) {
    return shownDirectory(directoryOf(path, kStyle), currentDirectory(), kStyle);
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

// A name beside `target` that nothing uses yet, its six letters and digits
// drawn at random.
std::wstring unusedNameBeside(const std::wstring& target) {
    return temporaryBeside<wchar_t>(target, randomPart(randomBits()), kStyle);
}

// The path of the file that `target` leads to. A target that is a symbolic
// link (or lies behind a junction) is written through: the file the link
// leads to is replaced and the link stays as it is. Empty when the system
// cannot tell (some network and RAM drives), which matters only for a link.
std::wstring finalPathOf(const std::wstring& target) {
    HANDLE file =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(Operation::OpenOutput, narrowed(target), "cannot open");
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
    WindowsInputFile(HANDLE file, std::string name) : file_(file), name_(std::move(name)) {}
    std::string foundName() const override { return name_; }
    ~WindowsInputFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    void close() override {
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) fail(Operation::CloseInput, name_, "cannot close");
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        stopIfSignalled();
        const DWORD wanted = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
        DWORD n = 0;
        if (!ReadFile(file_, buffer, wanted, &n, nullptr)) {
            const DWORD err = GetLastError();
            if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
            fail(Operation::Read, name_, "cannot read", err);
        }
        return n;
    }

private:
    HANDLE file_;
    std::string name_;
};

std::uint64_t indexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

class WindowsOutputFile : public OutputFile {
public:
    WindowsOutputFile(HANDLE file, Place place) : file_(file), place_(std::move(place)) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file_, &info)) place_.newContent = indexOf(info);
    }
    ~WindowsOutputFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }

    void write(const char* bytes, std::size_t count) override {
        const bool written = writeAll(bytes, count, [&](const char* from, std::size_t left) {
            const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
            DWORD n = 0;
            if (!WriteFile(file_, from, chunk, &n, nullptr)) {
                fail(Operation::Write, place_.name, writeAction(), GetLastError(), place_.target);
            }
            return std::optional<std::size_t>(n);
        });
        if (!written) throw nothingWritten(place_.name, writeAction());
    }

    void sync() override {
        stopIfSignalled();
        if (!FlushFileBuffers(file_)) {
            fail(Operation::Sync, place_.name, "cannot sync", GetLastError(), place_.target);
        }
        HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) {
            fail(Operation::Sync, place_.name, "cannot sync", GetLastError(), place_.target);
        }
    }

    const Place& place() const override { return place_; }

private:
    std::string writeAction() const { return temporaryAction(shownDirectoryOf(place_.target)); }

    HANDLE file_;
    Place place_;
};

// What tells a change of an input: its size and the time of its last
// writing (the index is not asked again).
FileStamp stampOf(DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
    FileStamp stamp;
    stamp.size = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    stamp.modified = static_cast<std::int64_t>((std::uint64_t{written.dwHighDateTime} << 32) |
                                               written.dwLowDateTime);
    return stamp;
}

// The path a target leads to: asked of every file, not only of those marked
// as links, since some links (those of a POSIX file system under a
// compatibility layer, for one) carry no mark. `info` is the target's.
std::wstring throughLinks(const std::wstring& target, const std::string& found,
                          WIN32_FILE_ATTRIBUTE_DATA& info) {
    std::wstring final = finalPathOf(target);
    if (final.empty() && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw RunError(code::kPathFileAccessError, found,
                       "cannot replace: the link's target cannot be found");
    }
    if (final.empty()) return target;
    if (!GetFileAttributesExW(final.c_str(), GetFileExInfoStandard, &info)) {
        fail(Operation::OpenOutput, found, "cannot open", GetLastError(), narrowed(final));
    }
    return final;
}

// Fails unless the existing `target` may be replaced; returns the
// attributes its replacement is made with, so that it looks like the old
// one (the replacement brings over its access list and creation time).
DWORD checkReplaceable(const std::wstring& target, const std::string& found,
                       const WIN32_FILE_ATTRIBUTE_DATA& info) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw replaceRefused(found, found, kIsDirectory);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw replaceRefused(found, found, kReadOnly);
    }
    // Whether the file may be written at all (its access list, another
    // program holding it), before any work is done.
    HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        fail(Operation::OpenOutput, found, "cannot open for writing", GetLastError(),
             narrowed(target));
    }
    CloseHandle(probe);
    const DWORD kept = info.dwFileAttributes &
                       (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// A new temporary beside `target`, created exclusively.
std::unique_ptr<OutputFile> openTemporary(const std::wstring& target, const std::string& found,
                                          bool exists, DWORD attributes) {
    for (int attempt = 0;; ++attempt) {
        std::wstring temporary = unusedNameBeside(target);
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return std::make_unique<WindowsOutputFile>(
                file, OutputFile::Place{found, narrowed(target), narrowed(temporary), exists, 0});
        }
        const DWORD err = GetLastError();
        if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100) {
            const bool refused = err == ERROR_ACCESS_DENIED;
            fail(Operation::OpenOutput, found, temporaryAction(shownDirectoryOf(narrowed(target))),
                 err, narrowed(target), refused ? Hint::DirectoryNotWritable : Hint::None);
        }
    }
}

// A handle on `path` itself, a link not followed, that reads nothing.
HANDLE openItself(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool absent(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

class WindowsFileSystem : public FileSystem {
public:
    ~WindowsFileSystem() override {
        if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
    }

    std::unique_ptr<InputFile> openInput(const std::string& name) override {
        stopIfSignalled();
        const std::wstring path = resolveName(name);
        const std::string found = narrowed(path);
        // Shared as a POSIX open is: others may read, write, rename and
        // replace the file meanwhile.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) fail(Operation::OpenInput, found, "cannot open");
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info)) {
            inputs_.push_back(
                {found, stampOf(info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime)});
        }
        return std::make_unique<WindowsInputFile>(file, found);
    }

    std::unique_ptr<OutputFile> openOutput(const std::string& name) override {
        stopIfSignalled();
        std::wstring target = resolveName(name);
        const std::string found = narrowed(target);
        WIN32_FILE_ATTRIBUTE_DATA info;
        const bool exists = GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info) != 0;
        if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
            fail(Operation::OpenOutput, found, "cannot open");
        }
        if (exists && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            target = throughLinks(target, found, info);
        }
        const DWORD attributes =
            exists ? checkReplaceable(target, found, info) : DWORD{FILE_ATTRIBUTE_NORMAL};
        return openTemporary(target, found, exists, attributes);
    }

    std::string changedInput() override {
        return firstChangedInput(inputs_, [](const std::string& name) -> std::optional<FileStamp> {
            WIN32_FILE_ATTRIBUTE_DATA now;
            if (!GetFileAttributesExW(widened(name).c_str(), GetFileExInfoStandard, &now)) {
                return std::nullopt;
            }
            return stampOf(now.nFileSizeHigh, now.nFileSizeLow, now.ftLastWriteTime);
        });
    }

    // The lock is a byte range of the library far beyond its end: a
    // directory cannot be locked on Windows, and a range past the data keeps
    // the library readable by the run itself. Without a library the run
    // fails at its first read of it and needs no lock.
    Lock lockBoard(const std::string& library, std::chrono::milliseconds wait) override {
        const std::wstring path = resolveName(library);
        lock_ = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock_ == INVALID_HANDLE_VALUE) return Lock::None;
        struct Attempts {
            HANDLE file;
            const std::wstring& path;
            ULONGLONG started = GetTickCount64();
            LockTry tryLock() {
                OVERLAPPED at{};
                at.Offset = 0xFFFFFFFEu;
                at.OffsetHigh = 0x7FFFFFFFu;
                if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &at)) {
                    return LockTry::Taken;
                }
                const DWORD err = GetLastError();
                // A file system without locks.
                if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) {
                    return LockTry::NoLocks;
                }
                if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return LockTry::Busy;
                fail(Operation::OpenInput, narrowed(path), "cannot lock the board", err);
            }
            std::chrono::milliseconds elapsed() const {
                return std::chrono::milliseconds(GetTickCount64() - started);
            }
            void pause(std::chrono::milliseconds ms) { Sleep(static_cast<DWORD>(ms.count())); }
        } attempts{lock_, path};
        const Lock lock = waitForLock(attempts, wait, narrowed(path), "cannot lock the board");
        if (lock == Lock::None) {
            CloseHandle(lock_);
            lock_ = INVALID_HANDLE_VALUE;
        }
        return lock;
    }

    std::string targetOf(const std::string& name) override {
        std::wstring target = resolveName(name);
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (std::wstring final = finalPathOf(target); !final.empty()) target = final;
        }
        return narrowed(target);
    }
    PathStyle pathStyle() const override { return kStyle; }

    std::optional<std::vector<std::string>> list(const std::string& directory) override {
        WIN32_FIND_DATAW found;
        HANDLE search =
            FindFirstFileExW(widened(pathIn(directory, "*", kStyle)).c_str(), FindExInfoBasic,
                             &found, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return std::nullopt;
        std::vector<std::string> names;
        do {
            names.push_back(narrowed(found.cFileName));
        } while (FindNextFileW(search, &found));
        const DWORD err = GetLastError();
        FindClose(search);
        if (err != ERROR_NO_MORE_FILES) fail(Operation::Read, directory, "cannot list it", err);
        return names;
    }

    std::optional<std::uint64_t> regularFile(const std::string& path) override {
        HANDLE file = openItself(widened(path), 0);
        if (file == INVALID_HANDLE_VALUE) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!known || (info.dwFileAttributes & notPlain) != 0) return std::nullopt;
        return indexOf(info);
    }

    // Windows has no owner of a file to compare with the run's: the record
    // is judged by what it is and by what it names.
    std::optional<FileContent> readFile(const std::string& path, std::size_t limit) override {
        HANDLE file = openItself(widened(path), GENERIC_READ);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (absent(err)) return std::nullopt;
            fail(Operation::OpenInput, "", "", err);
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(file, &info)) {
            failClosing(file, Operation::OpenInput, "", "");
        }
        using Kind = FileFacts::Kind;
        FileContent read;
        read.facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::Link
                          : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                              ? Kind::Directory
                              : Kind::Regular;
        read.facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        if (!contentWanted(read.facts, limit)) {
            CloseHandle(file);
            return read;
        }
        readUpTo(read, limit, [&](char* buffer, std::size_t capacity) -> std::size_t {
            DWORD n = 0;
            if (!ReadFile(file, buffer, static_cast<DWORD>(capacity), &n, nullptr)) {
                failClosing(file, Operation::Read, "", "");
            }
            return n;
        });
        CloseHandle(file);
        return read;
    }

    // Written through, and flushed before it is closed.
    void writeFile(const std::string& path, const std::string& bytes) override {
        // Made new, never through a name that is there (a link put in its
        // place while the run worked is not written through).
        HANDLE file = CreateFileW(widened(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH |
                                      FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) fail(Operation::OpenOutput, "", "");
        DWORD n = 0;
        const auto size = static_cast<DWORD>(bytes.size());
        if (!WriteFile(file, bytes.data(), size, &n, nullptr) || n != size ||
            !FlushFileBuffers(file)) {
            const DWORD err = n != size && GetLastError() == ERROR_SUCCESS ? DWORD{ERROR_DISK_FULL}
                                                                           : GetLastError();
            CloseHandle(file);
            fail(Operation::Write, "", "", err);
        }
        if (!CloseHandle(file)) fail(Operation::Write, "", "");
    }

    // Renames with MOVEFILE_WRITE_THROUGH are durable when they return; a
    // replacement is a change of the directory that the file system
    // journals, and Windows has no call that flushes one directory.
    void syncDirectory(const std::string&) override {}
    std::string directory() const override { return currentDirectory(); }

    // Windows cannot swap two names in one step.
    Swap exchange(const std::string&, const std::string&) override { return Swap::Unsupported; }

    Replaced replaceKeeping(const std::string& temporary, const std::string& target,
                            const std::string& oldName) override {
        const std::wstring from = widened(temporary);
        const std::wstring to = widened(target);
        const std::wstring backup = widened(oldName);
        if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = GetLastError();
            if (err != ERROR_FILE_NOT_FOUND) fail(Operation::Rename, "", "", err);
            // No target yet: the new file takes its name.
            rename(temporary, target);
            return Replaced::NoTarget;
        }
        if (ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr)) {
            return Replaced::Kept;
        }
        const DWORD err = GetLastError();
        // Where the old file went to the backup name and the new one did
        // not follow (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), the caller takes
        // it back from there. Where the target kept its content, a backup
        // made of it, if any, is a copy of no use.
        if (err != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileW(backup.c_str());
        }
        fail(Operation::Rename, "", "", err);
    }

    void rename(const std::string& from, const std::string& to) override {
        if (!MoveFileExW(widened(from).c_str(), widened(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fail(Operation::Rename, "", "");
        }
    }

    bool remove(const std::string& path) override {
        if (DeleteFileW(widened(path).c_str())) return true;
        const DWORD err = GetLastError();
        if (absent(err)) return false;
        fail(Operation::Remove, "", "", err);
    }

    // A temporary that a living run has open (shared with no one) cannot be
    // removed: the system refuses.
    bool removeLeftover(const std::string& path) override {
        if (!regularFile(path)) return false;
        return DeleteFileW(widened(path).c_str()) != 0;
    }

private:
    std::vector<OpenedInput> inputs_;
    HANDLE lock_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
    return std::make_unique<WindowsFileSystem>();
}

}  // namespace ry
