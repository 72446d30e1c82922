#ifndef QD_API_CPLUSPLUS_PRIVATE_TYPEDTEXT_H
#define QD_API_CPLUSPLUS_PRIVATE_TYPEDTEXT_H

// What the typed-text wire objects of the QDTP and the directory protocol
// share: a type line, data lines and an empty line, each ended by a line
// feed (a reader also takes CR LF), with string values escaped alike. The
// protocols differ in their type key and in what a reader does with a
// malformed or oversized object; that stays with their object classes.

#include <string>

#include "common/utils/str.h"

class Attributes;

namespace typedtext {

// A line feed becomes backslash n, a backslash two backslashes; true when
// the text changed.
bool escape(RString& text);

// Undoes escape(); any other backslash stays, with the byte after it.
// True when the text changed; sawBackslash (when given) tells whether it
// held a backslash at all.
bool unescape(RString& text, bool* sawBackslash = nullptr);

// Finds where one object ends in the pieces of a received stream. A CR that
// ends one piece is judged by the first byte of the next.
class EndScanner {
  public:
    // Appends the object's bytes from `bytes` to `kept`, every line end as
    // a line feed, and returns how many bytes belong to the object; `ended`
    // tells whether its empty line was among them. atLineStart: the bytes
    // kept before end a line (or there are none).
    int scan(const char* bytes, int count, bool atLineStart, std::string& kept, bool& ended);
    // A whole object at the start of a piece, read from a line start with
    // no CR among its bytes: true with the object's bytes (the first
    // keptLength) and how many it uses, as scan would give them; false, and
    // nothing changed, for any other piece.
    bool wholePlain(const char* bytes, int count, int& keptLength, int& used) const;
    void reset() { pendingCR_ = false; }

  private:
    bool plainSpan_(const char* bytes, int count, bool atLineStart, int& keptLength, bool& ended,
                    int& used) const;
    bool scanPlain_(const char* bytes, int count, bool atLineStart, std::string& kept, bool& ended,
                    int& used) const;

    bool pendingCR_ = false;
};

// Ends the process with the text, the type and ")" unless the object has
// the type a conversion needs (a caller's error).
void assertType(bool holds, const char* text, const RString& type);

// A name that marks a password: it holds "passw" or "pwd" in any letter case.
bool marksPassword(const RString& name);

// The keys of a Reason object's lines, in the order they are written.
namespace reasonkey {
constexpr char kSource[] = "QD_Reason_source=";
constexpr char kSourceName[] = "QD_Reason_sourcename=";
constexpr char kCode[] = "QD_Reason_code=";
constexpr char kXPos[] = "QD_Reason_xpos=";
constexpr char kYPos[] = "QD_Reason_ypos=";
constexpr char kZPos[] = "QD_Reason_zpos=";
constexpr char kLine[] = "QD_Reason_line=";
constexpr char kQuote[] = "QD_Reason_quote=";
constexpr char kFile[] = "QD_Reason_file=";
constexpr char kUnrolled[] = "QD_Reason_isunrolled=";
constexpr char kType[] = "QD_Reason_type=";
}  // namespace reasonkey

// The value conversions of a wire object class: made from a value (assign;
// complete afterwards), and the value back (each make asserts the object's
// type; an incomplete object gives the empty value, -1 for an Integer). A
// Reason turns back into ReasonValue.
// clang-format off
#define TYPEDTEXT_VALUE_CONVERSIONS(Class, ReasonValue)                \
    explicit Class(const QD_API_String& value) { assign(value); }      \
    explicit Class(const QD_API_StringArray& value) { assign(value); } \
    explicit Class(const QD_API_Object& value) { assign(value); }      \
    explicit Class(const QD_API_Reason& value) { assign(value); }      \
    explicit Class(long value) { assign(value); }                      \
    virtual void assign(const QD_API_String& value);                   \
    virtual void assign(const QD_API_StringArray& value);              \
    virtual void assign(const QD_API_Object& value);                   \
    virtual void assign(const QD_API_Reason& value);                   \
    virtual void assign(long value);                                   \
    virtual QD_API_String makeString() const;                          \
    virtual QD_API_StringArray makeStringArray() const;                \
    virtual QD_API_Object makeObject() const;                          \
    virtual ReasonValue makeReason() const;                            \
    virtual long makeInteger() const;
// clang-format on

// Appends to field one wire object for each element of a client API list
// (an object array, an error); at(i, element) fetches element i, and an
// element it does not give is passed over.
template <class Wire, class Field, class List, class Element>
void appendElements(Field& field, const List& list, bool (List::*at)(int, Element&) const) {
    Element element;
    for (int i = 0; i < list.count(); ++i)
        if ((list.*at)(i, element)) field.append(Wire(element));
}

// The type names of the format, shared so that giving an object its type
// copies no text; the objects answer isString(), setTypeString() and so on
// for each.
extern const RStringConstant kTypeString;
extern const RStringConstant kTypeStringArray;
extern const RStringConstant kTypeObject;
extern const RStringConstant kTypeReason;
extern const RStringConstant kTypeInteger;
extern const RStringConstant kTypeObjectArray;
extern const RStringConstant kTypeError;
#define TYPEDTEXT_TYPES(X) \
    X(String) X(StringArray) X(Object) X(Reason) X(Integer) X(ObjectArray) X(Error)

// One wire object: its type, its data lines (each ended by a line feed,
// without the type line) and how far reading it has come. The protocol
// classes build on it with their type key, their value conversions and
// their judgement of a malformed or oversized object.
class WireObject {
  public:
    const RString& data() const { return data_; }
    bool complete() const { return complete_; }
    // The last received piece would have made the object outgrow its limit.
    bool tooLarge() const { return tooLarge_; }

    // Values the format writes verbatim (an object's attributes, a reason's
    // source name) must not hold a line feed, which would end their line
    // early and add lines of their own. Writing a value notes the first
    // such field here; a request holding it must not be sent. Empty when
    // every value is safe.
    const RString& unsafeField() const { return unsafeField_; }

    const RString& type() const { return type_; }
    // clang-format off
#define TYPEDTEXT_TYPE_(Name)                                \
    bool is##Name() const { return type_ == kType##Name; }         \
    void setType##Name() { type_ = kType##Name; }
    TYPEDTEXT_TYPES(TYPEDTEXT_TYPE_)
#undef TYPEDTEXT_TYPE_
    // clang-format on

  protected:
    // Back to an empty object that has read nothing.
    void clearState();

    // The wire text: the type line under the key, the data lines, the
    // empty line.
    RString wireText(const RString& typeKey) const;

    // String data: the escaped text and a line feed; nothing for an empty
    // text (an empty line would end the object).
    void setStringData(const RString& text);
    void appendStringLine(const RString& text);
    // The text of String data, unescaped.
    RString stringText() const;
    // An Object's data: the attributes' record; the first attribute holding
    // a line feed is noted as unsafe.
    void setAttributeData(const Attributes& attributes);

    // Appends "key value" as a line; false (nothing changed) when a line
    // with the key is there already or the last line is unfinished.
    bool appendHeaderLine(const RString& key, const RString& value);

    // Takes one piece of a received stream into the data (used: how many
    // of its bytes belong to this object). kTooLarge keeps nothing: the
    // data would have outgrown maxBytes. When the object ends (kEnded) and
    // its data begins with the type line under typeKey, that line is taken
    // off into the type and typeTaken is true.
    enum class Piece { kOpen, kEnded, kTooLarge };
    Piece takePiece(const char* bytes, int count, long maxBytes, const RString& typeKey, int& used,
                    bool& typeTaken);
    // The rest of the line that begins at start (without its line feed);
    // lineEnd: where that line feed is, or the data's length.
    RString restOfLine(int start, int& lineEnd) const;

    RString data_;
    RString type_;
    bool complete_ = false;
    bool tooLarge_ = false;
    RString unsafeField_;
    EndScanner scanner_;

  private:
    // The data of an ended object from its text: without its type line,
    // taken into the type, where it begins with one under typeKey (true),
    // else the whole text.
    bool settle_(const char* text, int length, const RString& typeKey);
};

}  // namespace typedtext

#endif
