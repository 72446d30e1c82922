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
//       ... "qd-test-pair" and "qd-test-pair-reversed" are 10.20.30.1 and
//       10.20.30.2, written in the hosts file in the two orders ...
//       ... "ip6-localhost" is ::1 alone, "qd-test-dual" ::1 and 127.0.0.1,
//       "qd-test-loop-pair" 127.0.0.2 and 127.0.0.1 ...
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
#include <vector>

// The hosts file of the child: every name a test may look up. A name on
// several lines has every address of them (host.conf's "multi on", which
// the child is given too), in the order of the lines.
constexpr const char* kIsolatedHosts =
    "127.0.0.1 localhost\n"
    "10.11.12.13 qd-test-host qd-test-alias\n"
    "10.20.30.1 qd-test-pair\n"
    "10.20.30.2 qd-test-pair qd-test-pair-reversed\n"
    "10.20.30.1 qd-test-pair-reversed\n"
    "::1 ip6-localhost\n"
    "::1 qd-test-dual\n"
    "127.0.0.1 qd-test-dual\n"
    "127.0.0.2 qd-test-loop-pair\n"
    "127.0.0.1 qd-test-loop-pair\n";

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
    const std::string hostConf = scratchFile("multi on\n");
    if (hosts.empty() || nsswitch.empty() || hostConf.empty()) return 101;
    const std::string filterOption = "--gtest_filter=" + filter;
    // Everything the child needs is made before the fork: a child forked
    // while another thread holds a lock (the sanitizers' allocator's, a
    // stream's) must take none before its exec. The child's own variables
    // come first, where a lookup finds them; RESOLV_HOST_CONF is the C
    // library's way to read another host.conf.
    std::vector<std::string> environment = {"QD_ISOLATED_NAMES=1", "RESOLV_HOST_CONF=" + hostConf};
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    char program[] = "isolated-names";
    char* const argv[] = {program, const_cast<char*>(filterOption.c_str()), nullptr};
    static const char kRefused[] = "isolated names: no private mount namespace allowed\n";
    int output[2];
    if (pipe(output) != 0) return 101;
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        if (!bindOver(hosts, nsswitch)) {
            ssize_t ignored = write(2, kRefused, sizeof kRefused - 1);
            (void)ignored;
            _exit(102);
        }
        execve("/proc/self/exe", argv, envp.data());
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
    unlink(hostConf.c_str());
    if (!reaped) return 104;
    if (!WIFEXITED(status)) return 105;
    if (WEXITSTATUS(status) == 0 && report.find("[       OK ] ") == std::string::npos) return 106;
    return WEXITSTATUS(status);
}

#endif
