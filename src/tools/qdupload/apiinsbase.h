#ifndef QD_TOOLS_QDUPLOAD_APIINSBASE_H
#define QD_TOOLS_QDUPLOAD_APIINSBASE_H

#include "api/cplusplus/public/qd_api.h"
#include "common/utils/str.h"

// The object a name finds, as the server's look-up gives it, but for one
// case: the native protocol finds names without their letter case and gives
// the oldest of the objects a name finds, so when that one holds the name
// only in another spelling ("Sub" for "sub"), the object that holds it in
// this one, if any, is asked for and given instead.
QD_API_object_Out objectByName(QD_API& connection, const RString& identifier);

// Single questions to the server outside the inserters: fetch an object,
// replace an object's attributes, find objects. Keeps the error of its last
// operation so that a caller can ask for its text afterwards.
class APIInsBase {
  public:
    explicit APIInsBase(QD_API* connection) : connection_(connection) {}

    void setConnection(QD_API* connection) { connection_ = connection; }

    // True with the object in out; out unchanged on failure.
    bool object(const RString& identifier, QD_API_Object& out);
    // The object's attributes become exactly the given ones (strict
    // replacement, no content, no version-control action).
    bool replace(const RString& identifier, const QD_API_Object& object);
    bool find(const RString& objectQuery, QD_API_ObjectArray& out);
    // The members of a collection, with their attributes.
    bool children(const RString& identifier, QD_API_ObjectArray& out);
    // The last reason of the kept error in the language; empty unless the
    // last operation failed.
    RString errorText(const RString& language) const;
    const QD_API_Error& error() const { return error_; }

  private:
    // Keeps an operation's error; true, with its value in out, when it
    // succeeded.
    template <class Value>
    bool keep_(const QD_API_Error& error, const Value& value, Value& out) {
        error_ = error;
        if (error_.error()) return false;
        out = value;
        return true;
    }

    QD_API* connection_;
    QD_API_Error error_;
};

#endif
