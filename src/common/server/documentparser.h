#ifndef QD_COMMON_SERVER_DOCUMENTPARSER_H
#define QD_COMMON_SERVER_DOCUMENTPARSER_H

#include "common/server/parserevent.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// The input side of the HTML tokenizer: the document text, one character at
// a time with its offset, and the queue of events made from it.
class DocumentParser {
  public:
    DocumentParser() = default;
    virtual ~DocumentParser() = default;
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;

    virtual void setInput(const RString& text);
    // The first queued event, null when none; the caller owns it.
    virtual ParserEvent* getNextEvent();
    virtual void putBackEvent(ParserEvent* event);
    virtual void pushFrontEvent(ParserEvent* event) { putBackEvent(event); }

    // The queue owns the event from then on.
    void appendEvent(ParserEvent* event) { events_.append(event); }
    bool hasInput() const { return stringMode_; }
    // A read is still possible; the read after the last character is the one
    // that meets the end.
    bool good() const { return offset_ <= length_; }
    bool eof() const { return offset_ > length_; }
    int offset() const { return offset_; }
    // The next byte, 0 for the read past the end.
    int readChar();

  protected:
    ParserEvent* takeFirstEvent() { return static_cast<ParserEvent*>(events_.removeFirst()); }

  private:
    IntrusiveList events_;
    int length_ = 0;
    int offset_ = -1;
    bool stringMode_ = false;
    RString input_;
};

#endif
