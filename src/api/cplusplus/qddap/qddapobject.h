#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPOBJECT_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPOBJECT_H

// The typed text objects of the directory protocol: a type line
// ("QD_DAP_TYPE=" and the type name), data lines and an empty line, all
// ended by a line feed; a reader also takes CR LF as a line end.
//
// A QDDAPObject is built from a client API value (assign) and written out
// (text), or filled from received bytes piece by piece (add) and turned back
// into a value (the make operations). QDDAPObjectField writes the two list
// forms, an object array and an error: a header object with "Count=", then
// one element object each.

#include "api/cplusplus/private/typedtext.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "api/cplusplus/public/qd_api_objectarray.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/cplusplus/public/qd_api_stringarray.h"
#include "common/errorhandler/universalerror.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

class ContentPrivate;

extern const RStringConstant QDDAP_TYPE_KEY;   // "QD_DAP_TYPE="
extern const RStringConstant QDDAP_COUNT_KEY;  // "Count="

class QDDAPObject : public RefCountedMTSafe, public typedtext::WireObject {
  public:
    // The most data one received object may hold (64 MiB): an answer of
    // unknown length cannot make the reader grow without end.
    static constexpr int kMaxBytes = 64 * 1024 * 1024;

    QDDAPObject() = default;
    QDDAPObject(const QDDAPObject& other);
    QDDAPObject& operator=(const QDDAPObject& other);
    // Reads one object from the content; the bytes after it are put back.
    explicit QDDAPObject(ContentPrivate& content);
    ~QDDAPObject() override;

    // A Reason that is incomplete or lacks its "QD_Reason_type=" line turns
    // back into reason 10004/9.
    TYPEDTEXT_VALUE_CONVERSIONS(QDDAPObject, QD_API_Reason)

    // The value of the first "Count=" line, -1 without one.
    virtual long count() const;
    // Appends a "Count=" line; false (nothing changed) when there is one
    // already or the last data line is unfinished.
    virtual bool setCount(long n);

    // The incremental reader: takes bytes of a received stream and returns
    // how many belong to this object; the rest begins the next object. The
    // object completes at its first empty line. A CR that ends one piece is
    // judged by the first byte of the next. An object whose type line is not
    // its first line is complete but not ok; one that outgrows kMaxBytes is
    // neither (it takes everything and keeps nothing).
    int add(const char* bytes, int length);
    int add(const RString& text) { return add(text.c_str(), text.length()); }

    // The wire text: the type line, the data lines, the empty line.
    RString text() const { return wireText(QDDAP_TYPE_KEY); }
    bool ok() const { return ok_; }
    void reset() { clearState(); }

    // A line feed becomes backslash n, a backslash two backslashes. Both
    // rewrite the text and return true when they changed it.
    static bool escapeString(RString& text);
    static bool unescapeString(RString& text);

    // Traces never show secrets: the value of an object marked secret (a
    // password) is left out, and traceText gives a placeholder instead of a
    // text with a line whose name marks a password ("passw", "pwd").
    void markSecret() { secret_ = true; }
    static RString traceText(const RString& text);

  private:
    // The type of an ended object: typeTaken when its first line gave it,
    // else a type line further down is looked for.
    void settleType_(bool typeTaken);

    bool ok_ = true;
    bool secret_ = false;
};

using QDDAPObjectPtr = SmartPtr<QDDAPObject>;

// An object array or an error on the wire: the header object (type
// "ObjectArray" or "Error" with the "Count=" line), then the elements.
class QDDAPObjectField : public Array<QDDAPObject> {
  public:
    QDDAPObjectField() = default;
    explicit QDDAPObjectField(const QD_API_ObjectArray& objects) { assign(objects); }
    explicit QDDAPObjectField(const QD_API_Error& error) { assign(error); }
    virtual ~QDDAPObjectField();

    virtual void assign(const QD_API_ObjectArray& objects);
    virtual void assign(const QD_API_Error& error);

    // The header's text, then every element's.
    RString all() const;

    QDDAPObject header;

  private:
    void finishHeader_();
};

#endif
