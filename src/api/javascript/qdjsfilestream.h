#ifndef QD_API_JAVASCRIPT_QDJSFILESTREAM_H
#define QD_API_JAVASCRIPT_QDJSFILESTREAM_H

// The stream of a File on a FIFO or a character device (a pipe named as
// /dev/fd/N, a terminal, /dev/null): files whose reads and writes may keep
// the caller waiting for a peer. Such a stream waits as every other output
// and input of qdjs waits: its open file is made non-blocking (the File
// opened it, so the description is the File's alone) and each wait for
// room or data is a pollUnlessStopped, which a stop now ends
// (common/utils/stoprequest.h).
//
// The stream is a C stream like any other (buffered as the C library
// buffers the same file: the file's block size, by lines on a terminal),
// so the File's reads, writes, positions and errors are what they were.
// What differs is a stop now during a write: the bytes the file could not
// take at once are dropped and counted, and the write returns as if they
// had gone (the stop ends the script, so nobody goes on writing); the
// File's last flush then names them with the bytes the stream still held.
// A write that fails otherwise (the reader has gone: EPIPE) fails as
// before, with its errno.
//
// A stream opened for reading and writing cannot seek back over what the
// C library read ahead before it writes (the file has no position), so
// those bytes would be lost: keepReadAhead takes them into this object,
// and the stream's next reads return them first, in order, before what
// arrives later.
//
// Every call on the stream, the last flush included, runs under the
// stream's lock, which guards the counts and the bytes kept.

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/utils/streamflush.h"

class QDJS_FileStream {
  public:
    // `opened`, a stream that fopen made, when its file is of another kind
    // (or the stream cannot be replaced: it then works as before, without
    // heeding a stop); otherwise a stream of this kind on the same open
    // file, and `opened` is closed. `stream` is set to the new stream's
    // own part (null for `opened` itself); the stream owns it, and it goes
    // when the stream is closed.
    static FILE* takeOver(FILE* opened, QDJS_FileStream*& stream);

    // The last flush of `file`, this object's stream, as flushUnlessStopped
    // makes it for other streams: the bytes held are written, waiting for
    // room until a stop now; what could not be written, and what a stop
    // dropped from earlier writes, is the outcome's `unwritten` (with the
    // errno of a failure, 0 when a stop left them). The counts start again
    // at 0, so a second flush names no byte twice.
    FlushOutcome flushAtTheEnd(FILE* file);

    // Before a write on `file`, this object's stream: the bytes the C
    // library has read ahead of the reads so far are kept for the next
    // reads (nothing is kept when the stream is not reading).
    void keepReadAhead(FILE* file);

    QDJS_FileStream(const QDJS_FileStream&) = delete;
    QDJS_FileStream& operator=(const QDJS_FileStream&) = delete;

  private:
    QDJS_FileStream(int fd, size_t bufferSize);
    ~QDJS_FileStream();

    // A stream of this kind on `fd` (a description opened with
    // `statusFlags`), which owns `fd` from now on; null, `fd` closed, when
    // it cannot be made.
    static FILE* open(int fd, int statusFlags, size_t bufferSize, QDJS_FileStream*& stream);

    // The C library's cookie functions.
    static ssize_t readCookie(void* self, char* into, size_t size);
    static ssize_t writeCookie(void* self, const char* data, size_t size);
    static int seekCookie(void* self, off64_t* position, int whence);
    static int closeCookie(void* self);

    ssize_t read(char* into, size_t size);
    ssize_t write(const char* data, size_t size);

    int fd_;
    std::unique_ptr<char[]> buffer_;  // the stream's, as large as the file's block
    size_t written_ = 0;              // bytes the file took
    size_t droppedAtStop_ = 0;        // bytes a stop left unwritten, not yet named
    int error_ = 0;                   // the errno of the last write that failed
    std::string kept_;                // bytes read ahead before a write, for the next reads
    size_t keptServed_ = 0;           // of them, those the reads have had
};

#endif
