#ifndef QD_COMMON_UTILS_SOCKET_H
#define QD_COMMON_UTILS_SOCKET_H

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include "common/utils/file.h"

// A stream socket. It remembers whether its descriptor is in blocking mode
// and switches only when asked for the other mode. Its read and write outlast
// a non-blocking descriptor's would-block condition for a bounded time: at
// most 5 waits of 5 seconds each, then -1 with EAGAIN.
//
// Every wait also ends on a stop now (common/utils/stoprequest.h): the call
// then fails with error() ECANCELED, also when the stop came before it. In
// blocking mode a read is the blocking system call itself, at most the
// socket's own receive time-out, which the stop cuts short
// (common/utils/stopcut.h): a reply costs one call. A write is tried first
// and waits for room in poll().
class Socket : public OdFile {
  public:
    Socket() = default;
    explicit Socket(int fd);
    ~Socket() override;

    // OdFile::close; on success both flags become false.
    bool close() override;
    int write(const char* data, int length) override;
    int read(char* buffer, int size) override;
    // One read into the buffers in turn (at most IOV_MAX of them), with the
    // recovery of read(): the count, 0 at the end of the stream, -1 on error.
    virtual int readv(const iovec* buffers, int count);
    // One read(2) of size bytes, repeated only after EINTR.
    virtual int readRaw(char* buffer, int size);

    // Takes over an open descriptor and reads its blocking mode and its
    // receive time-out.
    void attach(int fd);
    // Sets the receive time-out (zero: none, otherwise whole milliseconds,
    // rounded up) the blocking reads keep. A time-out set on the descriptor
    // behind the object's back after attach() may be replaced by it.
    bool setReceiveTimeout(const timeval& limit);

    bool blocking(bool on);
    bool isBlocking() const { return blocking_; }
    // Turns off Nagle's algorithm (TCP_NODELAY): a short write goes out
    // without waiting for the peer to acknowledge the one before. False on
    // a descriptor that is no TCP socket.
    bool sendWithoutDelay();

    // While on, the descriptor stays in blocking mode and the non-blocking
    // mode is carried by each read and write instead (MSG_DONTWAIT), so that
    // a read can be the wait for input (readWaiting) without switching modes
    // around it. Turning it off gives the descriptor the mode of isBlocking()
    // and the receive time-out of the blocking reads again.
    bool keepDescriptorBlocking(bool on);
    bool keepsDescriptorBlocking() const { return descriptorKeptBlocking_; }
    // A read that waits for input at most limit (nil: without limit), as
    // one blocking recv(2) whose receive time-out is the limit (set only when
    // it changes; the blocking reads set their own again); a signal or a
    // stop now ends it. Without time left, one recv(2) that does not wait.
    // The count, 0 at the end of the stream, or -1 with error() EAGAIN when
    // the limit passed, EINTR after a signal, ECANCELED for a stop now, or
    // the read's error. Only while the descriptor is kept blocking.
    int readWaiting(char* buffer, int size, const timeval* limit);
    bool isListening() const { return listening_; }
    void setListening(bool on) { set_listening_(on); }

    bool accept(int& fd);
    bool accept(int& fd, sockaddr& address, int& length);
    bool accept(SmartPtr<Socket>& socket);
    // accept(2) without the checks and the descriptor probe.
    int acceptUnchecked();

    static bool check_blocking_(int fd);
    static bool set_blocking_(int fd, bool on);

  protected:
    void set_listening_(bool on);
    // Probes for a free descriptor before taking a connection from the
    // queue, so that a process without free descriptors leaves it there.
    int accept_(sockaddr& address, int& length);

    // The blocking write of writeFully_, ended by a stop now.
    ssize_t writeSome_(const char* data, size_t length) override;

    // One read of a blocking descriptor that waits at most timeoutMs (-1:
    // without limit), the receive time-out it sets first (see
    // applyReceiveTimeout_): the count, 0 at the end of the stream, or -1
    // with errno EAGAIN after the limit or ECANCELED for a stop now.
    ssize_t receive_(char* buffer, size_t size, int timeoutMs);
    // Gives the socket the receive time-out of timeoutMs (-1: none); a
    // system call only when it has another one.
    bool applyReceiveTimeout_(int timeoutMs);

  private:
    static constexpr int kTimeoutUnknown = -2;

    bool blocking_ = true;
    bool listening_ = false;
    bool descriptorKeptBlocking_ = false;
    int receiveTimeoutMs_ = -1;  // of the blocking reads; -1 none
    int appliedTimeoutMs_ = -1;  // what the socket has; -1 none
};

typedef SmartPtr<Socket> SocketPtr;

// write(2) until all bytes are written, retrying after EINTR; length, or -1 as
// soon as a write fails otherwise.
int writeAll(int fd, const void* data, int length);
// read(2) until size bytes are read or the end of file; the bytes read, or -1
// as soon as a read fails otherwise.
int readAll(int fd, void* buffer, int size);

typedef void (*SignalHandler)(int);
// Installs a handler with all signals blocked while it runs and no flags (so
// interrupted system calls fail with EINTR); the previous handler, or SIG_ERR.
SignalHandler setSignal(int signal, SignalHandler handler);

// Clears (blocking) or sets O_NONBLOCK; 0, or the negative fcntl result.
int setBlocking(int fd, bool blocking);
// 1 when O_NONBLOCK is clear, 0 when set, negative when the flags cannot be
// read.
int getBlocking(int fd);
// Turns off Nagle's algorithm (TCP_NODELAY) on a TCP socket; false with
// errno set on a descriptor that is none. Every client connection has it
// (INETSocket::connect).
bool sendWithoutDelay(int fd);

#endif
