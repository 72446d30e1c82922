#ifndef QD_TESTS_SUPPORT_ISOLATEDNAMES_H
#define QD_TESTS_SUPPORT_ISOLATEDNAMES_H

// Name lookups without the machine's hosts file or resolver: the tests that
// look names up run again in a child of the test program, in a mount
// namespace of its own where /etc/hosts is the test's file and the system
// looks host names up in that file alone. The bind mounts are private to the
// child and vanish with it; the machine's files are never touched.
//
//   TEST(ThingNamesChild, LooksUpAName) {
//       if (!inIsolatedNamesChild()) GTEST_SKIP() << "run by ThingTest.Names";
//       ... "qd-test-host" is 10.11.12.13 here, nothing else resolves ...
//   }
//   TEST(ThingTest, Names) { EXPECT_EQ(runWithIsolatedNames("ThingNamesChild.*"), 0); }

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The hosts file of the child: every name a test may look up.
constexpr const char* kIsolatedHosts =
    "127.0.0.1 localhost\n"
    "10.11.12.13 qd-test-host qd-test-alias\n";

inline bool inIsolatedNamesChild() {
    return std::getenv("QD_ISOLATED_NAMES") != nullptr;
}

namespace isolated_names_detail {

inline std::string scratchFile(const char* text) {
    char path[] = "/tmp/qd_names_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    const size_t length = std::char_traits<char>::length(text);
    const bool written = write(fd, text, length) == ssize_t(length);
    close(fd);
    if (!written) {
        unlink(path);
        return std::string();
    }
    return path;
}

// In the child: a private copy of the mount table with the two files bound
// over the machine's. False when the system allows neither as root nor in a
// user namespace.
inline bool bindOver(const std::string& hosts, const std::string& nsswitch) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
           mount(nsswitch.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace isolated_names_detail

// Runs the tests of this program matching filter in the isolated child: its
// exit status (0 when they passed), or a status above 100 with a line on
// standard error when the child could not be set up.
inline int runWithIsolatedNames(const std::string& filter) {
    using namespace isolated_names_detail;
    const std::string hosts = scratchFile(kIsolatedHosts);
    const std::string nsswitch = scratchFile("hosts: files\n");
    if (hosts.empty() || nsswitch.empty()) return 101;
    const std::string filterOption = "--gtest_filter=" + filter;
    int output[2];
    if (pipe(output) != 0) return 101;
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        if (!bindOver(hosts, nsswitch)) {
            std::perror("isolated names: private mount namespace");
            _exit(102);
        }
        setenv("QD_ISOLATED_NAMES", "1", 1);
        execl("/proc/self/exe", "isolated-names", filterOption.c_str(), nullptr);
        _exit(103);
    }
    close(output[1]);
    // The child's report goes on to ours; it must show a test that ran, or
    // a filter that matches nothing would pass.
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = read(output[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(got));
    close(output[0]);
    std::fputs(report.c_str(), stdout);
    int status = 0;
    const bool reaped = child > 0 && waitpid(child, &status, 0) == child;
    unlink(hosts.c_str());
    unlink(nsswitch.c_str());
    if (!reaped) return 104;
    if (!WIFEXITED(status)) return 105;
    if (WEXITSTATUS(status) == 0 && report.find("[       OK ] ") == std::string::npos) return 106;
    return WEXITSTATUS(status);
}

#endif
