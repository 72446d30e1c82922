#ifndef QD_COMMON_SERVER_TEXTANCHOR_H
#define QD_COMMON_SERVER_TEXTANCHOR_H

#include "common/ordale/objectid.h"
#include "common/utils/intrusivelist.h"
#include "common/utils/str.h"

// One piece of text in a list of pieces that are joined later.
class TextChunk : public IntrusiveListItem {
  public:
    explicit TextChunk(const RString& text) : text_(text) {}

    const RString& text() const { return text_; }
    int length() const { return text_.length(); }

  private:
    const RString text_;
};

// One anchor of a document's text in the tagged text form: the anchor
// object, source (1) or destination (0), the destination hint of a source
// or the key of a destination, the TYPE of a hint, and the character range
// it covers. The end stays 0 until setEnd; it is never set below the start.
class TextAnchor : public IntrusiveListItem {
  public:
    TextAnchor(ObjectID anchorId, int isSource, const RString& hint, const RString& type, int start)
        : anchorId_(anchorId), isSource_(isSource), hint_(hint), start_(start), type_(type) {}
    TextAnchor(ObjectID anchorId, int isSource, const RString& hint, int start)
        : anchorId_(anchorId), isSource_(isSource), hint_(hint), start_(start) {}
    ~TextAnchor() override = default;

    void setEnd(int position) { end_ = position > start_ ? position : start_; }
    // Moves the whole range; nothing is clamped.
    virtual void shift(int delta) {
        start_ += delta;
        end_ += delta;
    }

    ObjectID anchorId() const { return anchorId_; }
    int isSource() const { return isSource_; }
    const RString& hint() const { return hint_; }
    const RString& type() const { return type_; }
    int start() const { return start_; }
    int end() const { return end_; }

  private:
    ObjectID anchorId_;
    int isSource_;
    RString hint_;
    int start_;
    int end_ = 0;
    RString type_;
};

#endif
