/*
 * Keeps one reason list per operation: checks, stub requests and object reads feed it through
 * add(), and result() turns it into the error handed to the caller. connected() has to pass before
 * the request and read helpers run, because they use the server and its stub without testing for
 * null. The reason collector stands apart from that list: it borrows the process-wide recorder,
 * and what it gathers counts for an operation only once collected() is passed to add().
 */
#include "api/cplusplus/odcsp/odcsp_frame.h"

#include "api/cplusplus/odcsp/check_bits.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/private/object_private.h"
#include "common/communication/oderror.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/verbose.h"

const char* const QD_API_ODCSP_CATEGORY = "QD_API_ODCSP";

void odcspTrace(const char* operation, const char* what) {
    QD_TRACE(QD_API_ODCSP_CATEGORY, "QD_API_ODCSP::" << operation << "() " << what);
}

bool odcspConnected(const QD_Server* server, ErrorPrivate& reasons) {
    // Tested before error_ is read, since there may be no server to read it from. A server without
    // a stub gets the same reason as a null one.
    if (server == nullptr || !server->stub_.get()) {
        reasons = makeApiError(QD_API_ODCSP_NOT_IMPLEMENTED, "no connection");
        return false;
    }
    if (!server->error_.error()) return true;
    reasons = server->error_;
    return false;
}

// The name is kept as a pointer and read again by the destructor, so the text must outlive the
// operation, as a string literal does.
OdcspOperation::OdcspOperation(QD_Server* server, const char* name) : server_(server), name_(name) {
    odcspTrace(name_, "enter");
}

OdcspOperation::~OdcspOperation() {
    odcspTrace(name_, "leave");
}

bool OdcspOperation::connected() {
    ErrorPrivate connectError;
    if (odcspConnected(server_, connectError)) return true;
    // The connect error itself, shared: nothing came before it.
    reasons_ = connectError;
    return false;
}

bool OdcspOperation::optionsAccepted(uint32_t mode, uint32_t highest) {
    // add() judges the whole list, so an error recorded earlier makes this false even when the
    // bits are fine.
    return !add(check_bits(mode, highest));
}

bool OdcspOperation::add(const ErrorPrivate& step) {
    // An empty step changes nothing, yet the return value still speaks for the list: after an
    // error, a step without reasons returns true.
    if (reasons_.reasons().count() == 0)
        reasons_ = step;  // share rather than copy while nothing came before
    else
        reasons_.add(step);
    return failed();
}

bool OdcspOperation::add(const UniversalErrorEntry& reason) {
    reasons_.add(reason);
    return failed();
}

void OdcspOperation::addNativeError() {
    // The state is read at this moment, so call this before the stub gets another request.
    add(makeNativeError(server_->stub_->state()));
}

void OdcspOperation::addFailedRequest(const char* request) {
    QD_VERBOSE_LINE("QD_API_ODCSP::%s(): OdStub::%s() failed, error %d", name_, request,
                    int(server_->stub_->state()));
    addNativeError();
}

bool OdcspOperation::requestSucceeded(bool succeeded, const char* request) {
    if (!succeeded) addFailedRequest(request);
    return succeeded;
}

void OdcspOperation::addRefusal(int code, const RString& why) {
    QD_VERBOSE_TEXT(RString("QD_API_ODCSP::") + name_ + "(): " + why);
    addApiError(code);
}

void OdcspOperation::addApiError(int code) {
    add(makeApiReason(code));
}

void OdcspOperation::addApiError(int code, const RString& quote) {
    add(makeApiReason(code, quote));
}

void OdcspOperation::addApiWarning(int code) {
    add(makeApiWarning(code));
}

void OdcspOperation::addApiWarning(int code, const RString& quote) {
    add(makeApiWarning(code, quote));
}

void OdcspOperation::addNotImplemented() {
    addApiError(QD_API_ODCSP_NOT_IMPLEMENTED, RString("QD_API_ODCSP::") + name_ + "()");
}

QD_API_Error OdcspOperation::result() const {
    // Runs after a failed connection check too, hence the null tests. Without a loss text the list
    // is passed on as it is.
    const RString loss =
        server_ != nullptr && server_->stub_.get() ? server_->stub_->lossProblem() : RString();
    return QD_API_Error::fromPrivate_(loss.isEmpty() ? reasons_ : quotingLoss_(loss));
}

// A reason made of the stub's state alone says that the server is lost, not
// which one nor how: the stub knows, and its reasons quote it.
ErrorPrivate OdcspOperation::quotingLoss_(const RString& loss) const {
    // Built as a new list because reasons_ may be shared with the connection's own error, which
    // must not gain quotes.
    UniversalError reasons;
    for (int i = 0; i < reasons_.reasons().count(); ++i) {
        UniversalErrorEntry reason = reasons_.reasons()[i];
        // Only an unquoted native reason with a lost-server state gets the text. In a list of such
        // a reason and an API reason 86, the first gains the quote and the second is copied
        // unchanged.
        if (reason.source() == QD_API_SOURCE_NATIVE && isLostServerState(reason.code()) &&
            reason.quote().isEmpty())
            reason.setQuote(loss);
        reasons.append(reason);
    }
    return ErrorPrivate(reasons);
}

void OdcspOperation::clearCache() {
    if (server_ != nullptr && server_->cache_.get()) server_->cache_->clear();
}

void OdcspOperation::readObject(const ObjectID& id, const SortedArray<RString>& selector,
                                QD_API_Object& object) {
    RString record;
    // On failure object keeps the value the caller gave it.
    if (!add(get_object(server(), id, selector, record, true)))
        object = QD_API_Object(QD_Private_Object(record, selector));
}

void OdcspOperation::readObject(const RString& identifier, const RString& version,
                                const SortedArray<RString>& selector, QD_API_Object& object) {
    RString record;
    if (!add(get_object(server(), identifier, selector, record, version, true)))
        object = QD_API_Object(QD_Private_Object(record, selector));
}

OdcspReasonCollector::OdcspReasonCollector() {
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    failed_ = recorder.failed;
    errors_ = recorder.errors;
    warnings_ = recorder.warnings;
    messages_ = recorder.messages;
    allReasons_ = recorder.allReasons;
    keepErrors_ = recorder.keepErrors;
    keepWarnings_ = recorder.keepWarnings;
    keepMessages_ = recorder.keepMessages;
    keepTrace_ = recorder.keepTrace;
    recorder.keepErrors = true;
    recorder.keepWarnings = true;
    recorder.keepMessages = false;
    recorder.keepTrace = false;
    // Clearing comes after the copies above; earlier, it would lose the reasons that the
    // destructor has to put back.
    recorder.clear();
}

// Collectors that overlap must end in reverse order of their construction, or an older one's saved
// state is overwritten by a newer one's.
OdcspReasonCollector::~OdcspReasonCollector() {
    UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
    recorder.failed = failed_;
    recorder.errors = errors_;
    recorder.warnings = warnings_;
    recorder.messages = messages_;
    recorder.allReasons = allReasons_;
    recorder.keepErrors = keepErrors_;
    recorder.keepWarnings = keepWarnings_;
    recorder.keepMessages = keepMessages_;
    recorder.keepTrace = keepTrace_;
}

ErrorPrivate OdcspReasonCollector::collected() const {
    // Valid only while the collector lives: the destructor replaces this list with the earlier
    // one.
    return ErrorPrivate(UniversalErrorHandler::instance().allReasons);
}
