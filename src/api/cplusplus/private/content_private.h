#ifndef QD_API_CPLUSPLUS_PRIVATE_CONTENT_PRIVATE_H
#define QD_API_CPLUSPLUS_PRIVATE_CONTENT_PRIVATE_H

#include "api/cplusplus/private/error_private.h"
#include "common/Dispatch/qdtimer.h"
#include "common/utils/plainfile.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class ContentImpl;

// The reader of a content that waits in the event loop: called whenever the
// next read can go on.
class ContentImplUser {
  public:
    virtual ~ContentImplUser() = default;
    virtual void contentReady(ContentImpl* content) = 0;
};

// A readable byte stream of known or unknown (-1) length. Reads pull what
// is available at once: the count, 0 at the end, -1 on failure (the reasons
// are in error).
class ContentImpl : public RefCountedMTSafe {
  public:
    virtual int length() = 0;
    virtual int consumed() = 0;
    virtual bool eof() = 0;
    virtual int read(char* buffer, int n) = 0;
    // Gives back the last n bytes read, to be read again.
    virtual void putback(const char* data, int n) = 0;
    // Runs when the last handle holding the stream goes.
    virtual void cleanup() = 0;
    virtual void registerCallback(ContentImplUser* user) = 0;
    // The current position becomes the start.
    virtual void catchupLength() = 0;

    ErrorPrivate error;
};

using ContentImplPtr = SmartPtr<ContentImpl>;

// Sees the result of every read through a handle.
class ContentReadObserver {
  public:
    virtual ~ContentReadObserver() = default;
    virtual void readResult(int result) = 0;
};

// The holder behind one public content handle; copies share the stream,
// and the last one cleans it up.
class ContentPrivate {
  public:
    ContentPrivate() = default;
    ContentPrivate(const ContentImplPtr& impl, ContentReadObserver* observer);
    ContentPrivate(const ContentPrivate& other) = default;
    // The stream held before is cleaned up when this was its last holder.
    ContentPrivate& operator=(const ContentPrivate& other);
    ~ContentPrivate();

    int length() const;
    int consumed() const;
    bool eof() const;
    int read(char* buffer, int n);
    void putback(const char* data, int n);
    const ErrorPrivate& error() const;

    const ContentImplPtr& impl() const { return impl_; }
    ContentReadObserver* observer() const { return observer_; }

  private:
    void release_();

    ContentImplPtr impl_;
    ContentReadObserver* observer_ = nullptr;
};

// A stream whose bytes are always at hand: its user is called back from a
// zero-interval timer on every dispatch pass until it unregisters.
class ContentImpl_Passive : public ContentImpl, public QDTimerHandler {
  public:
    ContentImpl_Passive();
    ~ContentImpl_Passive() override;

    void registerCallback(ContentImplUser* user) override;
    void timerExpired(QDTimer* timer, const TimeVal& now) override;

  protected:
    ContentImplUser* user() const { return user_; }

  private:
    ContentImplUser* user_ = nullptr;
    SmartPtr<QDTimer> timer_;
};

// A stream that only carries an error: never at its end, every read -1.
class ContentImpl_Error : public ContentImpl_Passive {
  public:
    // Reason 50002/2.
    ContentImpl_Error();
    // The given reasons, which must make an error.
    explicit ContentImpl_Error(const ErrorPrivate& error);

    int length() override { return -1; }
    int consumed() override { return 0; }
    bool eof() override { return false; }
    int read(char*, int) override { return -1; }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}
};

// An empty stream.
class ContentImpl_EOF : public ContentImpl_Passive {
  public:
    int length() override { return 0; }
    int consumed() override { return 0; }
    bool eof() override { return true; }
    int read(char*, int) override { return 0; }
    void putback(const char*, int) override {}
    void cleanup() override {}
    void catchupLength() override {}
};

// A stream whose bytes stay at hand once read (a string, a local file): it
// counts what was read, and a putback moves that count back.
class ContentImpl_Counted : public ContentImpl_Passive {
  public:
    int consumed() override { return consumed_; }
    void putback(const char* data, int n) override;
    // Asserts that no user is left.
    void cleanup() override;

  protected:
    // name: the class's own name, for the traces and assertions.
    explicit ContentImpl_Counted(const char* name) : name_(name) {}

    int consumed_ = 0;

  private:
    const char* name_;
};

// A string in memory.
class ContentImpl_RString : public ContentImpl_Counted {
  public:
    explicit ContentImpl_RString(const RString& text);

    int length() override { return text_.length(); }
    bool eof() override { return consumed_ == text_.length(); }
    int read(char* buffer, int n) override;
    void catchupLength() override;

  private:
    RString text_;
};

// A local file. A file that cannot be opened is at its end with an error;
// one of 2 GiB or more is refused, since lengths are 32-bit.
class ContentImpl_File : public ContentImpl_Counted {
  public:
    explicit ContentImpl_File(const char* path);
    // Over a duplicate of an open descriptor, from the file's start.
    explicit ContentImpl_File(int fd);

    int length() override { return length_; }
    bool eof() override { return length_ < 0 || consumed_ == length_; }
    int read(char* buffer, int n) override;
    void putback(const char* data, int n) override;
    void catchupLength() override;

  private:
    // The length from the open file, which is then read from its start.
    void measure_();
    // Whether the file's size is no longer the one measured (or the file
    // ended before it), noted as the content's error.
    bool changedSize_();

    PlainFile file_;
    int length_ = 0;
    // File offset of the current start (moved by catchupLength).
    int start_ = 0;
};

// "%p" of a pointer, "nil" for none: the form of the content assertions.
RString contentPointerText(const void* pointer);
// The text of the assertion that a content has no user left when it is
// cleaned up or destroyed; where names the function.
RString contentStillHasUserText(const char* where, const void* user);
// The text of the assertion that a putback gives back no more than was
// consumed.
RString contentPutbackTooMuchText(const char* where, int n, int consumed);
// Makes what is left the whole content: a known length loses what was
// consumed, an unknown one (negative) stays unknown. where names the
// caller's catchupLength in the traces.
void contentCatchupLength(const char* where, int& length, int& consumed);

#endif
