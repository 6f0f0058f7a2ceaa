// The least a publishing run must do to leave its three files durably in
// place: write each small file new, sync it, rename it over the old one,
// and sync the directory. The yardstick for the generation benchmark.
// Usage: durability_floor (in the board's directory)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool publish(const char* name, const char* text) {
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, "%s.new", name);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::size_t size = std::strlen(text);
    const bool ok = write(fd, text, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    return close(fd) == 0 && ok && rename(temporary, name) == 0;
}

}  // namespace

int main() {
    // About the sizes of a quote's two bulletins and the counter file.
    static char bulletin[2048];
    std::memset(bulletin, 'q', sizeof bulletin - 1);
    if (!publish("FLOOR.ASC", bulletin) || !publish("FLOOR.ANS", bulletin) ||
        !publish("FLOOR.CFG", " 2 \r\n 3 \r\n")) {
        std::perror("durability_floor");
        return 1;
    }
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) {
        std::perror("durability_floor");
        return 1;
    }
    close(dir);
    return 0;
}
