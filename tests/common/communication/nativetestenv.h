#ifndef QD_TESTS_COMMON_COMMUNICATION_NATIVETESTENV_H
#define QD_TESTS_COMMON_COMMUNICATION_NATIVETESTENV_H

// A private HOME and DIRdbs for native-stub tests, so that the trusted
// credential file read is a fake one the test made, never the real one.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

class NativeTestEnv {
  public:
    NativeTestEnv() {
        char name[] = "/tmp/qdnative-XXXXXX";
        root_ = mkdtemp(name) ? name : "";
        mkdir((root_ + "/dbs").c_str(), 0700);
        setenv("HOME", root_.c_str(), 1);
        setenv("DIRdbs", (root_ + "/dbs").c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("QD_IDLE_TIMEOUT");
        unsetenv("QD_PLACEHOLDER_PASSWORD");
        unsetenv("ODCOMPRESS");
        unsetenv("ODDISTRIBUTED");
    }
    ~NativeTestEnv() {
        std::remove(trustedPath().c_str());
        rmdir((root_ + "/dbs").c_str());
        rmdir(root_.c_str());
    }
    NativeTestEnv(const NativeTestEnv&) = delete;
    NativeTestEnv& operator=(const NativeTestEnv&) = delete;

    std::string trustedPath() const { return root_ + "/dbs/.trusted"; }
    // The credential file, private to the user as the reader demands.
    void writeTrusted(const std::string& secret) const {
        {
            std::ofstream out(trustedPath(), std::ios::binary | std::ios::trunc);
            out << secret;
        }
        chmod(trustedPath().c_str(), 0600);
    }

  private:
    std::string root_;
};

#endif
