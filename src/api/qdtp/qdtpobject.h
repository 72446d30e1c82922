#ifndef QD_API_QDTP_QDTPOBJECT_H
#define QD_API_QDTP_QDTPOBJECT_H

// The wire objects of QDTP: typed text, one type line
// ("QD_API_QDTP_TYPE=" and the type name), the data lines, and an empty line
// that ends the object. Lines end in a line feed; a reader also takes a
// carriage return before a line feed as part of the line end.
//
// A QDTPObject is built from a client API value (assign) and written out
// (serialize), or filled from received bytes piece by piece (add) and turned
// back into a value (the make operations). A QDTPObjectField is an object
// array or an error: a header object followed by its element objects.

#include "api/cplusplus/private/typedtext.h"
#include "common/errorhandler/universalerror.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class QD_API_Error;
class QD_API_Object;
class QD_API_ObjectArray;
class QD_API_Reason;
class QD_API_String;
class QD_API_StringArray;

// The type names and line keys of the wire format.
extern const RStringConstant QDTP_TYPE_KEY;  // "QD_API_QDTP_TYPE="
extern const RStringConstant QDTP_COUNT_KEY;
extern const RStringConstant QDTP_SORTORDER_KEY;
extern const RStringConstant QDTP_SORTORDERSTRONG_KEY;

class QDTPObject : public RefCountedMTSafe, public typedtext::WireObject {
  public:
    // The most data one received object may hold (64 MiB): a reply cannot
    // make the reader grow without end.
    static constexpr int kMaxBytes = 64 * 1024 * 1024;

    QDTPObject();
    QDTPObject(const QDTPObject& other);
    QDTPObject& operator=(const QDTPObject& other);
    ~QDTPObject() override;

    // A Reason turns back into the empty record unless all eleven reason
    // lines are present.
    TYPEDTEXT_VALUE_CONVERSIONS(QDTPObject, UniversalErrorEntry)

    // The header lines of an array or error object. The readers take the
    // first line that begins with the key: count() is -1 without one,
    // sortOrder() empty, and sortOrderStrong() is true for any such line,
    // whatever its value. The setters append a line and refuse (false,
    // nothing changed) a second line of the same key or a line after an
    // unfinished last line; setSortOrderStrong(false) appends nothing.
    virtual long count() const;
    virtual bool setCount(long count);
    virtual RString sortOrder() const;
    virtual bool setSortOrder(const RString& sortOrder);
    virtual bool sortOrderStrong() const;
    virtual bool setSortOrderStrong(bool strong);

    // The wire text: the type line, the data lines, the empty line.
    RString serialize() const;

    // The incremental reader: takes bytes of a received stream and returns
    // how many belong to this object (the rest begins the next object). The
    // object completes at its empty line; a complete object takes nothing.
    // A carriage return that ends one piece is held back until the next
    // piece tells whether a line feed follows it. An object that would grow
    // past its byte limit completes at once with no type and no data, and
    // tooLarge() tells why.
    int add(const char* bytes, int n);
    int add(const RString& text);

    void clear() { clearState(); }

    // The byte limit of received data (kMaxBytes unless changed).
    void setMaxBytes(int maxBytes) { maxBytes_ = maxBytes; }
    int maxBytes() const { return maxBytes_; }

    // assign and setSortOrder note the first unsafe field (unsafeField): an
    // attribute's name, a reason's source name key or the sort order key.

    // Escaping of String values and of a reason's quote and file: a line
    // feed becomes backslash n and a backslash becomes two. Both rewrite
    // the text in place and give false (text unchanged) when there was
    // nothing to do.
    static bool escapeString(RString& text);
    static bool unescapeString(RString& text);

    // A record text with the value of every line whose name marks a
    // password replaced by "*****", for trace output.
    static RString traceText(const RString& record);

  private:
    void noteUnsafe_(const RString& field, const RString& value);

    int maxBytes_ = kMaxBytes;
};

typedef SmartPtr<QDTPObject> QDTPObjectPtr;

// An object array or an error on the wire: the header object (type
// ObjectArray with "Count=", "SortOrder=" and, when strong,
// "SortOrderStrong=" 1; or type Error with "Count="), then one element
// object for each object or reason.
class QDTPObjectField : public Array<QDTPObject> {
  public:
    QDTPObjectField() = default;
    explicit QDTPObjectField(const QD_API_ObjectArray& objects);
    explicit QDTPObjectField(const QD_API_Error& error);
    virtual ~QDTPObjectField();

    // Append the elements (those already held stay) and rebuild the header.
    virtual void assign(const QD_API_ObjectArray& objects);
    virtual void assign(const QD_API_Error& error);

    // The header serialised, then every element.
    RString all() const;

    const QDTPObject& header() const { return header_; }
    // The first unsafe field of the header or of an element, empty when none.
    RString unsafeField() const;

  private:
    QDTPObject header_;
};

#endif
