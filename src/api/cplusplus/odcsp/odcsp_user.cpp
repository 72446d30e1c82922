// The identified user, from the identification data or from the directory.

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/cplusplus/odcsp/execute_qddap.h"
#include "api/cplusplus/odcsp/odcsp_frame.h"
#include "api/cplusplus/odcsp/odcsp_userops.h"
#include "api/cplusplus/private/get_object.h"
#include "api/cplusplus/public/qd_api.h"
#include "api/cplusplus/qddap/qddapapi.h"
#include "common/utils/verbose.h"

namespace {

// Source and codes of the directory service's answers that user reads.
constexpr int kDirectorySource = 10006;
constexpr int kDirectoryMember = 1;
constexpr int kDirectoryNotMember = 2;
constexpr int kDirectoryUnknownUser = 5;

const char kSystemGroup[] = "system";

// The user name without its parenthesised qualifier.
RString plain_name(const RString& userText) {
    const int open = userText.index('(');
    return open < 0 ? userText : userText.substring(0, open - 1);
}

bool has_qualifier(const RString& userText) {
    return userText.index('(') >= 0;
}

bool last_reason_is(const ErrorPrivate& error, int source, int code) {
    const UniversalError& reasons = error.reasons();
    if (!error.error() || reasons.count() == 0) return false;
    const UniversalErrorEntry& last = reasons[reasons.count() - 1];
    return last.source() == source && last.code() == code;
}

// The reasons of a successful directory answer that are not errors.
void add_warnings(ErrorPrivate& into, const QD_API_Error& answer) {
    if (answer.error()) return;
    into.add(answer.impl_());
}

QD_Private_Object local_user(const RString& name, const RString& uid, bool system,
                             const SortedArray<RString>& selector) {
    RString record = RString("UName=") + name + "\nuid=" + uid + "\n";
    if (system) record += "QD_IsSystem=true\n";
    return QD_Private_Object(record, selector);
}

}  // namespace

ErrorPrivate identified_user(QD_Server& server, const SortedArray<RString>& selector,
                             QD_Private_Object& user) {
    const OdStub& stub = *server.stub_;
    const RString userText = stub.user();
    const RString name = plain_name(userText);
    const bool system = has_qualifier(userText);
    ErrorPrivate error;
    if (stub.userId().id() == 0) {
        error.add(makeApiWarning(QD_API_NO_USER_OBJECT));
        user = local_user(name, name, system, selector);
        return error;
    }
    RString record;
    error.add(get_object(server, stub.userId(), selector, record));
    if (error.error()) return error;
    record += RString("uid=") + name + "\n";
    if (system) record += "QD_IsSystem=true\n";
    user = QD_Private_Object(record, selector);
    return error;
}

ErrorPrivate directory_user(QD_API& api, const RString& userText,
                            const SortedArray<RString>& selector, QD_Private_Object& user) {
    // The directory client carries its requests through this very
    // connection; the holder must not delete it.
    QD_DAP_API directory(QD_APIHolderPtr(new QD_APIHolder(&api, false)));
    const RString name = plain_name(userText);

    QD_DAP_getUser_In getUser;
    getUser.uid = QD_API_String(name);
    const QD_DAP_getUser_Out found = directory.getUser(getUser);
    if (found.error.error()) {
        if (!last_reason_is(found.error.impl_(), kDirectorySource, kDirectoryUnknownUser))
            return found.error.impl_();
        // A user the directory does not know is described by the whole
        // identification text, qualifier included.
        user = local_user(userText, userText, has_qualifier(userText), selector);
        return ErrorPrivate();
    }

    QD_DAP_userInGroups_In inGroups;
    inGroups.uid = QD_API_String(name);
    inGroups.gids.insert(kSystemGroup);
    const QD_DAP_userInGroups_Out membership = directory.userInGroups(inGroups);
    const ErrorPrivate& answer = membership.error.impl_();
    QD_API_Object object = found.user;
    ErrorPrivate error;
    add_warnings(error, found.error);
    if (last_reason_is(answer, kDirectorySource, kDirectoryMember)) {
        object.insert(QD_API_Attribute("QD_IsSystem", "true"));
    } else if (answer.error() && !last_reason_is(answer, kDirectorySource, kDirectoryNotMember)) {
        return answer;
    } else {
        add_warnings(error, membership.error);
    }
    user = object.impl_();
    return error;
}

QD_API_DEFINITION(QD_API_ODCSP, user) {
    OdcspOperation op(server(), "user");
    QD_VERBOSE_LINE("QD_API_ODCSP::user()");
    QD_API_user_Out out;
    if (!op.connected()) {
        out.error = op.result();
        return out;
    }
    QD_Private_Object user;
    if (op.stub().version() > QD_QDDAP_MIN_EXCLUSIVE_VERSION) {
        QD_TRACE(QD_API_ODCSP_CATEGORY, "QD_API_ODCSP::user() using QDDAP");
        op.add(directory_user(*this, op.stub().user(), in.attributeSelector.impl_(), user));
    } else {
        QD_TRACE(QD_API_ODCSP_CATEGORY, "QD_API_ODCSP::user() using old protocol");
        op.add(identified_user(op.server(), in.attributeSelector.impl_(), user));
    }
    if (!op.failed()) out.object = QD_API_Object(user);
    out.error = op.result();
    return out;
}

QD_API_DEFINITION(QD_API_ODCSP, qddap) {
    return odcspOperation<QD_API_qddap_Out>(server(), "qddap", [&](OdcspOperation& op, auto& out) {
        if (op.stub().version() <= QD_QDDAP_MIN_EXCLUSIVE_VERSION) {
            op.addApiError(QD_API_NOT_QDDAP, "server does not know qddap()");
            return;
        }
        ContentImplPtr answer;
        const ContentImplPtr request =
            in.content.hasStream_() ? in.content.impl_().impl() : ContentImplPtr();
        op.add(execute_qddap(op.stub(), request, answer));
        if (!op.failed() && answer.get())
            out.content = QD_API_Content(ContentPrivate(answer, nullptr));
        else
            out.content =
                QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_Error()), nullptr));
    });
}
