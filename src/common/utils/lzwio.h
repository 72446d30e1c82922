#ifndef QD_COMMON_UTILS_LZWIO_H
#define QD_COMMON_UTILS_LZWIO_H

// Byte sources and sinks of the LZW coder: a memory block or a standard
// stream on either side. Memory blocks handed in and out are allocated with
// std::malloc and released with std::free.

#include <cstddef>
#include <iosfwd>
#include <vector>

// The bytes that passed a source or a sink.
class LZWByteCount {
  public:
    // Bytes so far.
    int total() const { return total_; }
    // Bytes moved by the last get, read, put or write.
    int lastCount() const { return count_; }

  protected:
    int total_ = 0;
    int count_ = 0;
};

class LZWSource : public LZWByteCount {
  public:
    // The next byte (0..255), or -1 when the source has nothing left.
    virtual int get() = 0;
    virtual bool ok() const = 0;
    virtual bool atEnd() const = 0;
    // Copies up to n bytes into block; returns how many it delivered.
    virtual int read(unsigned char* block, int n) = 0;
    virtual ~LZWSource() = default;
};

// Reads a caller's memory block, which must outlive the source.
class LZWMemorySource : public LZWSource {
  public:
    LZWMemorySource(const unsigned char* block, int length);

    int get() override;
    bool ok() const override;
    bool atEnd() const override;
    int read(unsigned char* block, int n) override;

  private:
    const unsigned char* next_;
    int remaining_;  // -1 once a request found nothing left
};

// Reads a stream through a buffer of bufferSize bytes.
class LZWStreamSource : public LZWSource {
  public:
    LZWStreamSource(std::istream& in, int bufferSize);

    int get() override;
    bool ok() const override;
    bool atEnd() const override;
    int read(unsigned char* block, int n) override;

  private:
    void fill_();

    std::istream& in_;
    std::vector<unsigned char> buffer_;
    int valid_ = 0;
    int position_ = 0;
};

class LZWSink : public LZWByteCount {
  public:
    virtual ~LZWSink() = default;
    // Each returns false when the sink could not take the bytes.
    virtual bool put(unsigned char byte) = 0;
    virtual bool ok() const = 0;
    virtual bool write(const unsigned char* block, int n) = 0;
    // Passes buffered bytes on; a sink without a buffer has nothing to do.
    virtual bool flush() { return ok(); }
};

// A growing memory block. Built over a caller's block of n bytes it fills at
// most n-1 of them, keeping the last one for a terminating NUL; a missing
// block or n below 2 gives a fresh block of capacity 1 (a caller block with
// n below 2 is freed). When full it doubles. The sink owns its block until
// release() hands it out; the destructor frees a block not released.
class LZWMemorySink : public LZWSink {
  public:
    LZWMemorySink(unsigned char* block, int n);
    ~LZWMemorySink() override;
    LZWMemorySink(const LZWMemorySink&) = delete;
    LZWMemorySink& operator=(const LZWMemorySink&) = delete;

    bool put(unsigned char byte) override;
    bool ok() const override;
    bool write(const unsigned char* block, int n) override;

    unsigned char* block() const { return block_; }
    int capacity() const { return capacity_; }
    int position() const { return position_; }
    // Hands the block to the caller; the sink is then no longer ok.
    unsigned char* release();

  private:
    bool grow_(int needed);

    unsigned char* block_ = nullptr;
    int position_ = 0;
    int capacity_ = 0;
};

// Writes to a stream through a buffer of bufferSize bytes; what is still
// buffered is written by flush() or by the destructor.
class LZWStreamSink : public LZWSink {
  public:
    LZWStreamSink(std::ostream& out, int bufferSize);
    ~LZWStreamSink() override;
    LZWStreamSink(const LZWStreamSink&) = delete;
    LZWStreamSink& operator=(const LZWStreamSink&) = delete;

    bool put(unsigned char byte) override;
    bool ok() const override;
    bool write(const unsigned char* block, int n) override;
    bool flush() override;

  private:
    std::ostream& out_;
    std::vector<unsigned char> buffer_;
    int used_ = 0;
};

#endif
