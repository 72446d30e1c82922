#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/utils/standardfds.h"

namespace {

// What one standard descriptor is after the call, in a child that closed
// some of them first; empty when all is as it should be.
std::string checkDescriptor(int fd, bool wasClosed, const struct stat& before) {
    const std::string name = "descriptor " + std::to_string(fd) + ": ";
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return name + "not open\n";
    struct stat now;
    if (::fstat(fd, &now) != 0) return name + "no status\n";
    if (!wasClosed)
        return now.st_dev == before.st_dev && now.st_ino == before.st_ino ? ""
                                                                          : name + "replaced\n";
    struct stat null;
    if (::stat("/dev/null", &null) != 0 || now.st_rdev != null.st_rdev || !S_ISCHR(now.st_mode))
        return name + "not /dev/null\n";
    const int wanted = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    if ((flags & O_ACCMODE) != wanted) return name + "wrong access mode\n";
    // A closed input reads as its end, a closed output takes everything.
    char byte;
    if (fd == STDIN_FILENO && ::read(fd, &byte, 1) != 0) return name + "reads more than its end\n";
    if (fd != STDIN_FILENO && ::write(fd, "12345678", 8) != 8) return name + "takes no bytes\n";
    return "";
}

// Closes the descriptors in a child, calls the function, and reports what
// is wrong afterwards (through a pipe that the child made above them).
std::string afterClosing(const std::vector<int>& closed) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    // The standard descriptors as the test process has them: a pipe's ends
    // and whatever ctest gave, each open.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        struct stat before[3];
        for (int fd = 0; fd < 3; ++fd) ::fstat(fd, &before[fd]);
        bool wasClosed[3] = {false, false, false};
        for (int fd : closed) {
            ::close(fd);
            wasClosed[fd] = true;
        }
        std::string wrong;
        if (!openClosedStandardDescriptors()) wrong += "the call says one is still closed\n";
        for (int fd = 0; fd < 3; ++fd) wrong += checkDescriptor(fd, wasClosed[fd], before[fd]);
        // The descriptor made next, as the stop descriptor is, takes none of
        // the standard numbers.
        const int next = ::eventfd(0, EFD_CLOEXEC);
        if (next <= STDERR_FILENO) wrong += "the next descriptor is " + std::to_string(next) + "\n";
        const bool told = ::write(report[1], wrong.data(), wrong.size()) == ssize_t(wrong.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(report[0], chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
    ::close(report[0]);
    int status = -1;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        text += "the child did not end well\n";
    return text;
}

// Each of the three closed alone, every pair, all three, and none: the
// closed ones are /dev/null afterwards, the others as they were.
TEST(StandardDescriptorsTest, EachClosedOneIsOpenedOnDevNull) {
    const std::vector<std::vector<int>> cases = {
        {}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2},
    };
    for (const std::vector<int>& closed : cases) {
        std::string name;
        for (int fd : closed) name += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + name);
        EXPECT_EQ(afterClosing(closed), "");
    }
}

}  // namespace
