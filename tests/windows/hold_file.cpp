// hold_file FILE READY: opens FILE as another program would that lets others
// read and write it but not delete or replace it, creates READY once it holds
// the file, and keeps holding it for 30 s (or until it is killed).
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(ready);
    Sleep(30000);
    CloseHandle(file);
    return 0;
}
