#ifndef QD_COMMON_SERVER_DOCUMENTPARSER_H
#define QD_COMMON_SERVER_DOCUMENTPARSER_H

#include <iosfwd>

#include "common/server/parserevent.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// Told how far a long read has come; the fraction only ever grows.
class ProgressIndicator {
  public:
    virtual ~ProgressIndicator() = default;
    virtual float get() const = 0;
    virtual void set(float fraction, int flag) = 0;
};

// The input side of the HTML tokenizer: the document (a string or a stream),
// one character at a time with its offset, and the queue of events made
// from it.
class DocumentParser {
  public:
    // No offset is this far into a document; nextEventOffset() answers it
    // when no event is left.
    static constexpr int NO_EVENT_OFFSET = 134217727;

    DocumentParser() = default;
    virtual ~DocumentParser() = default;
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;

    // The stream stays the caller's; reading starts at its current position.
    virtual void setInput(std::istream& input);
    virtual void setInput(const RString& text);
    // The first queued event, null when none; the caller owns it.
    virtual ParserEvent* getNextEvent();
    // Both make the event the next one returned; null is ignored.
    virtual void putBackEvent(ParserEvent* event);
    virtual void pushFrontEvent(ParserEvent* event) { putBackEvent(event); }
    // The offset of the next event without taking it.
    virtual int nextEventOffset();
    // Null switches progress reporting off; the indicator stays the caller's.
    virtual void setProgress(ProgressIndicator* indicator) { progress_ = indicator; }

    // The queue owns the event from then on.
    void appendEvent(ParserEvent* event) { events_.append(event); }
    bool hasInput() const { return stringMode_ || input_ != nullptr; }
    // A read is still possible; the read after the last character is the one
    // that meets the end.
    bool good() const {
        return stringMode_ ? offset_ <= length_ : input_ != nullptr && streamGood_();
    }
    bool eof() const { return stringMode_ ? offset_ > length_ : input_ != nullptr && streamEof_(); }
    // The next character as an unsigned byte; 0 (string) or 255 (stream)
    // for the read that meets the end.
    int readChar() { return stringMode_ ? getStringChar() : getStreamChar(); }
    // The offset of the next character.
    int offset() {
        if (!stringMode_ && offset_ < 0) synchOffset();
        return offset_;
    }
    std::istream* input() const { return input_; }
    // For reading past the parser: the offset is taken from the stream again
    // on the next request.
    std::istream* inputStream();

  protected:
    ParserEvent* takeFirstEvent() { return static_cast<ParserEvent*>(events_.removeFirst()); }
    // For reading runs of characters at once: the unread bytes of a string
    // input (none for a stream, or while progress is reported, which goes
    // character by character), and a step past n of them.
    int bytesAhead() const {
        return stringMode_ && progress_ == nullptr && offset_ < length_ ? length_ - offset_ : 0;
    }
    const char* bytesAt() const { return text_ + offset_; }
    // A string input's bytes, which stay in place while it is the input;
    // null for a stream.
    const char* documentBytes() const { return stringMode_ ? text_ : nullptr; }
    const RString& documentText() const { return input_text_; }
    void skipBytes(int n) { offset_ += n; }

  private:
    int getStringChar() {
        ++offset_;
        if (progress_ != nullptr) reportProgress_();
        if (offset_ > length_) return 0;
        return static_cast<unsigned char>(text_[offset_ - 1]);
    }
    int getStreamChar();
    bool streamGood_() const;
    bool streamEof_() const;
    void synchOffset();
    void reportProgress_();

    IntrusiveList events_;
    ProgressIndicator* progress_ = nullptr;
    int length_ = 0;
    int offset_ = -1;  // -1: not yet taken from the stream
    bool stringMode_ = false;
    std::istream* input_ = nullptr;
    RString input_text_;
    const char* text_ = "";  // input_text_'s bytes, read without a call per byte
};

#endif
