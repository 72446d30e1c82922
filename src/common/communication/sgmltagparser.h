#ifndef QD_COMMON_COMMUNICATION_SGMLTAGPARSER_H
#define QD_COMMON_COMMUNICATION_SGMLTAGPARSER_H

#include <iosfwd>

#include "common/utils/str.h"

// Cuts SGML or HTML input into chunks, each plain text or starting with a
// tag, and hands every chunk to a derived class: text, tag (with the tag's
// name in lower case, every comment named "!--") or, while the verbatim
// flag is set, verbatim. It does not look at attributes, nesting or
// entities; it keeps the line number of the unconsumed input. Carriage
// returns never reach the callbacks.
//
// A chunk is one character followed by everything up to the next "<". A
// callback removes from the chunk's front what it has handled; the rest is
// offered again (so the text behind a tag goes to text once tag has taken
// the tag). A callback that answers true must shorten the chunk or switch
// the verbatim flag; one that does neither would be called for ever, and
// stops the parse with an error instead. A callback that answers false
// stops the parse.
class SGMLTagParser {
  public:
    // Receives the parser's error messages (each a line ending in "\n");
    // standard error when none is set.
    typedef void (*ErrorReceiver)(const RString& message);
    static void setErrorReceiver(ErrorReceiver receiver);
    static void reportError(const RString& message);

    SGMLTagParser();
    virtual ~SGMLTagParser() = default;

    // Both parse to the end of the input; true when every callback and the
    // final end answered true.
    bool parse(std::istream& in);
    bool parse(const RString& input);

    // Line 1, both flags clear.
    void reset();

    int line() const { return line_; }
    bool verbatimMode() const { return verbatim_; }
    void setVerbatim(bool on) { verbatim_ = on; }
    // Set just before end is called.
    bool ended() const { return ended_; }

  protected:
    virtual bool text(RString& chunk) = 0;
    virtual bool verbatim(RString& chunk) = 0;
    virtual bool tag(const RString& name, RString& chunk) = 0;
    virtual bool end() = 0;

  private:
    class Input;
    class StreamInput;
    class StringInput;

    bool run_(Input& input);
    bool dispatch_(RString& chunk);
    bool tagName_(const RString& chunk, RString& name) const;

    int line_ = 1;
    bool verbatim_ = false;
    bool ended_ = false;
};

#endif
