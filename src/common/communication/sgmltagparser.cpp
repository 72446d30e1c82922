/*
 * Fetches input from a stream or a string in chunks and offers each to a derived class until the
 * input is used up or a callback stops the parse. Both parse overloads wrap their source in an
 * Input and pass it to run_, which resets the state and fetches a new chunk only when the last one
 * is empty. dispatch_ then picks the callback from the verbatim flag and the chunk's first
 * character. After each callback the line number moves on by the newlines that were removed, so
 * during a callback it still tells where the chunk begins. The error receiver is one pointer
 * shared by all parsers.
 */
#include "common/communication/sgmltagparser.h"

#include <cstdio>
#include <istream>

#include "common/utils/nstr.h"

namespace {

SGMLTagParser::ErrorReceiver errorReceiver = nullptr;

// The slash is no delimiter, so the end tag "</b>" has the name "/b". Carriage return is not
// listed because run_ strips it before any name is read.
bool isNameDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '>';
}

int countNewlines(const RString& text) {
    int count = 0;
    const char* bytes = text.c_str();
    for (int i = 0; i < text.length(); ++i)
        if (bytes[i] == '\n') ++count;
    return count;
}

// Bytes read at once from a stream, as the chunks of the original buffer.
const int kStreamPiece = 4046;

}  // namespace

// Where chunks come from.
class SGMLTagParser::Input {
  public:
    virtual ~Input() = default;
    virtual bool exhausted() const = 0;
    // The next chunk; empty only when the input holds nothing more.
    virtual void next(RString& chunk) = 0;
};

class SGMLTagParser::StreamInput : public Input {
  public:
    // A stream without a buffer counts as exhausted from the start, so next never uses the null
    // pointer and the parse goes straight to end.
    explicit StreamInput(std::istream& in) : buffer_(in.rdbuf()) {
        if (!buffer_) atEnd_ = true;
    }
    bool exhausted() const override { return atEnd_; }
    void next(RString& chunk) override {
        chunk = RString();
        // The first character is taken without a look at it; otherwise a leading "<" would end its
        // own chunk and nothing would be consumed.
        const int first = buffer_->sbumpc();
        if (first == std::char_traits<char>::eof()) {
            atEnd_ = true;
            return;
        }
        char piece[kStreamPiece];
        piece[0] = static_cast<char>(first);
        int n = 1;
        for (;;) {
            const int c = buffer_->sgetc();
            if (c == std::char_traits<char>::eof()) {
                atEnd_ = true;
                break;
            }
            // sgetc only looks, so the "<" stays in the buffer as the start of the next chunk.
            if (c == '<') break;
            piece[n++] = static_cast<char>(buffer_->sbumpc());
            // A full block is moved to the chunk and reading goes on: the block size does not
            // limit the chunk.
            if (n == kStreamPiece) {
                chunk.append(piece, n);
                n = 0;
            }
        }
        chunk.append(piece, n);
    }

  private:
    std::streambuf* buffer_;
    bool atEnd_ = false;
};

class SGMLTagParser::StringInput : public Input {
  public:
    // Keeps only a reference, so the text must outlive the parse.
    explicit StringInput(const RString& text) : text_(text) {}
    bool exhausted() const override { return position_ >= text_.length(); }
    void next(RString& chunk) override {
        if (exhausted()) {
            chunk = RString();
            return;
        }
        // The search starts one behind the chunk's first character. "a<b>c" gives "a" and then
        // "<b>c".
        int stop = text_.index(position_ + 1, '<');
        if (stop < 0) stop = text_.length();
        chunk = RString(text_.c_str() + position_, stop - position_);
        position_ = stop;
    }

  private:
    const RString& text_;
    int position_ = 0;
};

void SGMLTagParser::setErrorReceiver(ErrorReceiver receiver) {
    errorReceiver = receiver;
}

void SGMLTagParser::reportError(const RString& message) {
    if (errorReceiver) {
        errorReceiver(message);
        return;
    }
    fwrite(message.c_str(), 1, static_cast<size_t>(message.length()), stderr);
    fflush(stderr);
}

SGMLTagParser::SGMLTagParser() {
    reset();
}

void SGMLTagParser::reset() {
    line_ = 1;
    verbatim_ = false;
    ended_ = false;
}

bool SGMLTagParser::parse(std::istream& in) {
    StreamInput input(in);
    return run_(input);
}

bool SGMLTagParser::parse(const RString& text) {
    StringInput input(text);
    return run_(input);
}

bool SGMLTagParser::run_(Input& input) {
    // Clears a verbatim flag set before parse; a derived class has to set it from a callback.
    reset();
    RString chunk;
    int linesBefore = 0;
    // A stream is known to be empty only after a read: an empty stream
    // gives one empty text chunk, an empty string none.
    while (!input.exhausted() || !chunk.isEmpty()) {
        if (chunk.isEmpty()) {
            input.next(chunk);
            linesBefore = countNewlines(chunk);
            chunk.stripCR();
        }
        const int lengthBefore = chunk.length();
        const bool verbatimBefore = verbatim_;
        if (!dispatch_(chunk)) return false;
        // An unchanged chunk is accepted if the flag was switched, because the next round takes it
        // to another callback. The empty chunk of an empty stream is exempt, as nothing can be
        // removed from it.
        if (lengthBefore > 0 && chunk.length() >= lengthBefore && verbatim_ == verbatimBefore) {
            reportError(RString("Error:") + NString(line_, "%ld") +
                        ":SGMLTagParser: chunk not consumed: " + chunk + "\n");
            return false;
        }
        const int linesAfter = countNewlines(chunk);
        // With three newlines before the callback and one left, the line number grows by two.
        line_ += linesBefore - linesAfter;
        linesBefore = linesAfter;
    }
    chunk = RString();
    ended_ = true;
    return end();
}

bool SGMLTagParser::dispatch_(RString& chunk) {
    // Comes before the test for "<", so in verbatim mode tags are not recognised and the callback
    // has to find the end itself.
    if (verbatim_) return verbatim(chunk);
    if (chunk.length() > 0 && chunk[0] == '<') {
        RString name;
        if (!tagName_(chunk, name)) {
            reportError(RString("Error:") + NString(line_, "%ld") +
                        ":SGMLTagParser: no tag: " + chunk + "\n");
            return false;
        }
        return tag(name, chunk);
    }
    return text(chunk);
}

// Blanks behind the "<" are skipped, so "< B >" gives "b". False when no name character follows,
// as for "<" alone, which ends the parse.
bool SGMLTagParser::tagName_(const RString& chunk, RString& name) const {
    const char* bytes = chunk.c_str();
    const int length = chunk.length();
    int start = 1;
    while (start < length && isNameDelimiter(bytes[start])) ++start;
    int stop = start;
    while (stop < length && !isNameDelimiter(bytes[stop])) ++stop;
    if (stop == start) return false;
    name = RString(bytes + start, stop - start);
    name.toLower();
    // A comment's name runs on to the first delimiter, so "<!--x" would be named "!--x" without
    // this.
    if (name.length() > 2 && name.startsWith("!--")) name = "!--";
    return true;
}
