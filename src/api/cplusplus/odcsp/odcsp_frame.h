#ifndef QD_API_CPLUSPLUS_ODCSP_ODCSP_FRAME_H
#define QD_API_CPLUSPLUS_ODCSP_ODCSP_FRAME_H

// The steps every operation of QD_API_ODCSP runs around its own requests.
// An operation makes one OdcspOperation first thing and fills its result
// record from it:
//
//   QD_API_DEFINITION(QD_API_ODCSP, lock) {
//       OdcspOperation op(server(), "lock");   // enter line; leave line at return
//       QD_API_lock_Out out;
//       if (!op.connected() || !op.optionsAccepted(in.mode, 2)) {
//           out.error = op.result();
//           return out;
//       }
//       ...
//       if (!stub.lockObject(id)) {
//           op.addNativeError();                 // the stub's state
//           op.clearCache();                     // the server may have changed
//           out.error = op.result();
//           return out;
//       }
//   }
//
// The operation keeps one reason list into which every step's reasons are
// appended in order (add, addNativeError, addApiError ...); a step failed
// when the list's last reason is an error (failed()).

#include <cstdint>

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/private/server_private.h"
#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_object.h"
#include "common/errorhandler/universalerror.h"
#include "common/ordale/objectid.h"
#include "common/utils/sortedarray.h"
#include "common/utils/str.h"

// Reason codes (source 50001) of the frame itself.
enum {
    QD_API_ODCSP_NOT_IMPLEMENTED = 1,  // quoting what is missing
    QD_API_ODCSP_CLONE_IDENTIFY = 80,  // clone could not identify the new connection
};

// The trace category of the enter and leave lines.
extern const char* const QD_API_ODCSP_CATEGORY;

// Writes "QD_API_ODCSP::<name>() <what>" under the category QD_API_ODCSP.
void odcspTrace(const char* operation, const char* what);

// Step 2 on its own: false when the connection's connect failed (or there
// is no connection at all); reasons then shares the connect error.
bool odcspConnected(const QD_Server* server, ErrorPrivate& reasons);

class OdcspOperation {
  public:
    // Writes the enter line; the destructor writes the leave line, so every
    // return path has one. server may be null (every check then fails).
    OdcspOperation(QD_Server* server, const char* name);
    ~OdcspOperation();
    OdcspOperation(const OdcspOperation&) = delete;
    OdcspOperation& operator=(const OdcspOperation&) = delete;

    // The connection check. False when the connect failed: the result is
    // then the connect error itself (shared, not copied), and nothing may be
    // sent. A null server gives reason 1 quoting "no connection".
    bool connected();
    // The option check (check_bits with the operation's highest known flag);
    // false, with one reason 85 per unknown bit, when one is set.
    bool optionsAccepted(uint32_t mode, uint32_t highest);

    // Appends a step's reasons; true when the step failed (the list now ends
    // in an error).
    bool add(const ErrorPrivate& step);
    bool add(const UniversalErrorEntry& reason);
    // The native error of the stub's last request (source 1, the state).
    void addNativeError();
    void addApiError(int code);
    void addApiError(int code, const RString& quote);
    void addApiWarning(int code);
    void addApiWarning(int code, const RString& quote);
    // The stub's request failed: the diagnostic line
    // "QD_API_ODCSP::<name>(): OdStub::<request>() failed, error <state>",
    // then the native error.
    void addFailedRequest(const char* request);
    // The outcome of the stub's request: true when it succeeded; otherwise
    // addFailedRequest(request), and false.
    bool requestSucceeded(bool succeeded, const char* request);
    // A check of the operation failed: the diagnostic line
    // "QD_API_ODCSP::<name>(): <why>", then reason code.
    void addRefusal(int code, const RString& why);
    // Reason 1 quoting "QD_API_ODCSP::<name>()": an operation that this
    // build does not serve yet.
    void addNotImplemented();

    // The list's last reason is an error.
    bool failed() const { return reasons_.error(); }
    const ErrorPrivate& reasons() const { return reasons_; }
    // The error of the result record: shares the reason list.
    QD_API_Error result() const;

    // Empties the object cache, so that later reads fetch fresh objects.
    // Operations that change the server call it on every path after their
    // first change request, failures included.
    void clearCache();

    // Reads one object, by id or by name or id text and version, with the
    // caller's selector into object; its reasons are added.
    void readObject(const ObjectID& id, const SortedArray<RString>& selector,
                    QD_API_Object& object);
    void readObject(const RString& identifier, const RString& version,
                    const SortedArray<RString>& selector, QD_API_Object& object);

    QD_Server& server() { return *server_; }
    EditStub& stub() { return *server_->stub_; }
    const char* name() const { return name_; }

  private:
    // The reasons, those of a lost server quoting where it was lost.
    ErrorPrivate quotingLoss_(const RString& loss) const;

    QD_Server* server_;
    const char* name_;
    ErrorPrivate reasons_;
};

// Step 7: runs work that reports its reasons to the process-wide
// UniversalErrorHandler instead of returning them (the recursive walks of
// remove, lock, unlock and of version control). While one of these lives,
// the recorder keeps errors and warnings (not messages or traces) in a list
// of its own; the destructor puts back exactly what was there before: the
// lists, the failed flag and the four switches, so reasons that other code
// recorded earlier are kept and a recorder switched on by someone else stays
// on.
class OdcspReasonCollector {
  public:
    OdcspReasonCollector();
    ~OdcspReasonCollector();
    OdcspReasonCollector(const OdcspReasonCollector&) = delete;
    OdcspReasonCollector& operator=(const OdcspReasonCollector&) = delete;

    // The errors and warnings recorded since construction, in order.
    ErrorPrivate collected() const;

  private:
    bool failed_;
    UniversalError errors_;
    UniversalError warnings_;
    UniversalError messages_;
    UniversalError allReasons_;
    bool keepErrors_;
    bool keepWarnings_;
    bool keepMessages_;
    bool keepTrace_;
};

// The whole frame of an operation whose checks end with the connection:
// the enter and leave lines, the connect check, then work(op, out) when the
// connection holds; the result record's error is the operation's reason
// list, on every path.
template <class Out, class Work>
Out odcspOperation(QD_Server* server, const char* name, Work&& work) {
    OdcspOperation op(server, name);
    Out out;
    if (op.connected()) work(op, out);
    out.error = op.result();
    return out;
}

// The whole of an operation that this build does not serve yet: the
// frame's enter and leave lines, the connect error when the connect failed,
// else reason 1 quoting the operation.
template <class Out>
Out odcspNotImplemented(QD_Server* server, const char* name) {
    return odcspOperation<Out>(server, name,
                               [](OdcspOperation& op, Out&) { op.addNotImplemented(); });
}

#endif
