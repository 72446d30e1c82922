#ifndef QD_COMMON_SERVER_HTMLJSPARSER_H
#define QD_COMMON_SERVER_HTMLJSPARSER_H

// Splits an HTML page that carries server-side script into its pieces, as
// the text arrives: plain HTML, script blocks (<server> ... </server>),
// includes (<server src="file">) and backquoted scripts inside ordinary
// tags, in attribute position (<td `attrs()`>) or in value position
// (<a href=`u()`>). Nothing is interpreted beyond that and nothing is run:
// each finished piece goes to the user object given to add().
//
// Bytes are classified as unsigned bytes in the C locale (ASCII blanks and
// letters), whatever locale the process runs in.

#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The receiver of the pieces. `line` is the line on which the previous piece
// ended (the piece's start line); for parseError it is the current line.
class HTMLJavaScriptParserUser {
  public:
    virtual ~HTMLJavaScriptParserUser() = default;
    virtual void pureHTML(const RString& text, int line) = 0;
    virtual void javascript(const RString& text, int line) = 0;
    virtual void javaScriptToAttrib(const RString& text, int line) = 0;
    virtual void javaScriptToValue(const RString& text, int line) = 0;
    virtual void include(const RString& text, int line) = 0;
    // Codes: 1 a closing server tag where no script block is open; 2 a server
    // tag attribute other than src, an attribute without value, text after
    // the src value, or the text ending inside a server tag's attributes; 3
    // the text ending inside or after a src value; 4 the text ending inside a
    // script block; 5 an unclosed quote at the end of an unquoted src value,
    // or the text ending inside a backquoted script.
    virtual void parseError(int code, int line) = 0;
};

class HTMLJavaScriptParser : public RefCountedMTSafe {
  public:
    // The states of the machine, as the debug trace shows them.
    enum State : int {
        HTML = 0,              // plain HTML
        TAG_NAME = 1,          // tag name after '<' in HTML
        SCRIPT = 2,            // inside a script block
        SCRIPT_TAG = 3,        // tag name after '<' inside a script block
        SERVER_ATTRIBUTE = 4,  // attributes of a server tag
        SKIPPED_VALUE = 5,     // value of a server tag attribute other than src
        SRC_VALUE = 6,         // value of src
        AFTER_SRC = 7,         // after a quoted src value, up to '>'
        IN_TAG = 8,            // inside an ordinary tag, after its name
        BACKQUOTED = 9,        // inside a backquoted script in an ordinary tag
    };

    HTMLJavaScriptParser() { reset(); }
    ~HTMLJavaScriptParser() override = default;

    // Feeds text. A line above 0 sets the current and the start line first;
    // 0 keeps counting from the previous call. Pieces still open at the end
    // stay pending for the next call: plain HTML read so far is handed out,
    // an open script, tag or include is reported through parseError (and is
    // still completed by the next call). A null user is a fatal error.
    void add(HTMLJavaScriptParserUser* user, const RString& text, int line);
    // Starts a new page; pending text is dropped.
    void reset();

    State state() const { return state_; }

  private:
    void step_(unsigned char c);
    void html_(unsigned char c);
    void tagName_(unsigned char c);
    void script_(unsigned char c);
    void scriptTag_(unsigned char c);
    void serverAttribute_(unsigned char c);
    void skippedValue_(unsigned char c);
    void srcValue_(unsigned char c);
    void afterSrc_(unsigned char c);
    void inTag_(unsigned char c);
    void backquoted_(unsigned char c);
    void finish_();

    void toggleQuotes_(unsigned char c);
    bool quoted_() const { return singleQuote_ || doubleQuote_; }
    void appendTag_(unsigned char c);
    void appendRawTag_();
    void clearTag_();

    enum Piece { PURE_HTML, JAVASCRIPT, TO_ATTRIBUTE, TO_VALUE, INCLUDE };
    void flush_(Piece piece);
    void error_(int code);

    HTMLJavaScriptParserUser* user_ = nullptr;  // only during add()
    State state_ = HTML;
    int line_ = 1;
    int startLine_ = 1;
    RString text_;
    RString rawTag_;
    RString tag_;
    unsigned char previous_ = 0;
    bool skip_ = false;
    bool doubleQuote_ = false;
    bool singleQuote_ = false;
    bool afterEquals_ = false;
};

typedef SmartPtr<HTMLJavaScriptParser> HTMLJavaScriptParserPtr;

#endif
