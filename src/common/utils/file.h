#ifndef QD_COMMON_UTILS_FILE_H
#define QD_COMMON_UTILS_FILE_H

#include <sys/types.h>

#include "common/utils/smartptr.h"

// OdFile owns one operating-system file descriptor. It is the base of every
// descriptor-holding class (plain files, sockets). Failing system calls never
// end the program: the object keeps errno as its error number and the call
// reports failure by its result. Misuse (a missing or a second descriptor) is
// a fatal assertion.
class OdFile : public RefCountedMTSafe {
  public:
    OdFile();
    explicit OdFile(int fd);
    ~OdFile() override;

    OdFile(const OdFile&) = delete;
    OdFile& operator=(const OdFile&) = delete;

    // Closes the descriptor; true when none is held. On failure the number
    // stays in the object.
    virtual bool close();
    // Writes all bytes, restarting after EINTR. Returns length, the count
    // written before an error, or -1 when nothing could be written.
    virtual int write(const char* data, int length);
    // One read(2) of at most size bytes, restarted after EINTR.
    virtual int read(char* buffer, int size);

    // Takes over an open descriptor.
    void attach(int fd);

    int fd() const { return fd_; }
    int error() const { return error_; }
    bool valid() const { return fd_ >= 0; }
    bool invalid() const { return fd_ < 0; }
    void setFd(int fd) { fd_ = fd; }
    void setError(int error) { error_ = error; }

    // Number of live descriptor owners in the process.
    static int count();
    // perror(prefix), only when verboseFlag is set.
    static void perror_(const char* prefix);

  protected:
    // Stores errno as the error number; returns it.
    int saveErrno_();
    // saveErrno_() and perror_(call) after a failed system call; returns
    // false, for the caller to return.
    bool failedCall_(const char* call);
    // The blocking write loop shared by OdFile::write and Socket::write;
    // alwaysReport decides whether a final failure is printed even when not
    // verbose.
    int writeFully_(const char* data, int length, bool alwaysReport);
    // One write of writeFully_: write(2) here; a socket waits its own way.
    virtual ssize_t writeSome_(const char* data, size_t length);

  private:
    bool closeDescriptor_();

    int fd_ = -1;
    int error_ = 0;
    static int count_;
};

typedef SmartPtr<OdFile> OdFilePtr;

#endif
