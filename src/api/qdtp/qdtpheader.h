#ifndef QD_API_QDTP_QDTPHEADER_H
#define QD_API_QDTP_QDTPHEADER_H

// The header block that begins every QDTP message body: lines of a field
// name, a separator and a value, ended by an empty line; and the table of
// action codes and the names they carry on the wire.

#include <string>

#include "api/qdtp/qdtpobject.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

extern const RStringConstant QDTP_FIELD_VERSION;
extern const RStringConstant QDTP_FIELD_ACTION;
extern const RStringConstant QDTP_FIELD_CONTENTLENGTH;
extern const RStringConstant QDTP_FIELD_REASONCOUNT;

// The action codes of QDTP requests.
class QD_API_QDTP_Action {
  public:
    enum Code {
        UNKNOWN = 0,
        USER = 1,
        CHILDREN = 2,
        PARENTS = 3,
        OBJECT = 4,
        MOVE = 5,
        LINK = 6,
        COPY = 7,
        REMOVE = 8,
        SRCANCHORS = 9,
        DSTANCHORS = 10,
        REPLACE = 11,
        INSERT = 12,
        CONTENT = 13,
        LOCK = 14,
        UNLOCK = 15,
        CHECKIN = 16,
        CHECKOUT = 17,
        REVERT = 18,
        HISTORY = 19,
        FIND = 20,
        INFO = 21,
        QDSTAT = 22,
        DCSTAT = 23,
        DBSTAT = 24,
        FTSTAT = 25,
        USERLIST = 26,
        DSTOFSRCANCHOR = 27,
        SRCSOFDST = 28,
        OBJECTBYANCHOR = 29,
        VERSIONNEGOTIATION = 30,
        LINKVERSION = 31,
        INSERTVERSION = 32,
        REMOVEVERSION = 33,
        CONFIGURATIONHISTORY = 34,
        SAVECONFIGURATION = 35,
        RESTORECONFIGURATION = 36,
        MERGECONFIGURATION = 37,
        REPLACEVERSION = 38,
        FREEVERSION = 39,
        REMOVECONFIGURATION = 40,
        STARTPROGRESS = 41,
        ENDPROGRESS = 42,
        SETPROGRESS = 43,
        GETPROGRESS = 44,
        QDDAP = 45,
        SETCOMMITTEDVERSION = 46,
        SERVER_LIST = 47,
    };
    static constexpr int kCount = 48;

    virtual ~QD_API_QDTP_Action() = default;

    // The code of a name in any letter case; 0 for a name not in the table
    // (the name of code 0 included).
    static int action(const RString& name);
    // The name of a code from 1 to 47; the name of code 0 for any other.
    static const RString& name(int code);
};

// The header block of a reply (read like a wire object, whose lines it
// keeps) or of a request (written field by field).
class QDTPHeader : public QDTPObject {
  public:
    // The most a received header block may hold (64 KiB).
    static constexpr int kMaxBytes = 64 * 1024;

    QDTPHeader();
    // A copy of an object read from a reply: its lines, type and
    // completeness.
    explicit QDTPHeader(const QDTPObject& object);

    // The rest of the first line that begins with the name and "="; when
    // that is empty, of the first line that begins with the name and ":";
    // else empty. Numbers read as strtol does (0 when absent).
    RString field(const RString& name) const;
    long version() const;
    RString versionString() const;
    long reasonCount() const;
    long contentLength() const;
    RString actionName() const;
    // The code of the Action field, looked up once and then cached (a name
    // not in the table is looked up again on every call).
    int action() const;

    // Each appends one line "name=value"; a field that is present already is
    // a caller's error (assertion). A complete header takes no more lines.
    void setVersion(long version);
    void setVersion(const RString& version);
    void setAction(int code);
    void setAction(const RString& name);
    void setContentLength(long length);
    void setReasonCount(long count);

    // The lines and the empty line that ends the block; no type line.
    RString serialize() const;
    void clear();

  private:
    void addField_(const RString& name, const RString& value, const char* assertion);

    mutable int action_ = 0;
};

typedef SmartPtr<QDTPHeader> QDTPHeaderPtr;

// The header block of a request in one piece: Version, Action and
// ContentLength (the bytes of the wire objects that follow), then the empty
// line.
RString makeQDTPRequestHeader(long version, int action, long contentLength);
// The same block appended to text, with the action's name as given.
void appendQDTPRequestHeader(std::string& text, long version, const RString& actionName,
                             long contentLength);

#endif
