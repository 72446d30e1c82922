#include "api/cplusplus/public/qd_api.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/cplusplus/private/error_private.h"
#include "common/communication/odstub.h"
#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/programerror.h"
#include "common/errorhandler/resourcefile.h"
#include "common/ordale/odwhat.h"
#include "common/utils/mutexlock.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

QDMutexLock& initLock() {
    static QDMutexLock* lock = new QDMutexLock();
    return *lock;
}

// The version text stays alive for the process: the native protocol keeps
// a pointer to it.
QD_API_String* storedVersion = nullptr;

}  // namespace

QD_API_Error QD_API::init(const QD_API_init_In& in) {
    QDMutexGuard guard(&initLock());
    ErrorPrivate collected;

    // Each call takes over from the formatter before; the old one may still
    // be referenced and is kept for the rest of the process.
    static std::vector<std::unique_ptr<MessageHandler>>* formatters =
        new std::vector<std::unique_ptr<MessageHandler>>();
    formatters->emplace_back(new MessageHandler());
    MessageHandler* formatter = formatters->back().get();
    if (in.messageDirectory.length() > 0) {
        ResourceFile::instance().setDirectory(in.messageDirectory.impl_());
    } else if (in.programPath.length() > 0) {
        MessageHandler::setBinary(in.programPath.string());
        setProgramName(in.programPath.impl_(), nullptr);
    }
    // The setting points every program at message files of the user's own.
    if (in.messageDirectory.length() == 0 && MessageHandler::configuredDirectory().length() > 0)
        ResourceFile::instance().setDirectory(MessageHandler::configuredDirectory());
    QD_API_Reason::setFormatter_(formatter);

    if (in.clientVersion.length() > 0) {
        if (ODWhat(in.clientVersion.impl_()).valid) {
            if (!storedVersion) storedVersion = new QD_API_String();
            *storedVersion = in.clientVersion;
            OdStub::setClientWhat(storedVersion->string());
        } else {
            if (verboseFlag) {
                fprintf(stderr, "QD_API::init(): bad QuendleWhat format\n");
                fflush(stderr);
            }
            collected.add(makeApiWarning(76));
        }
    }
    if (in.debugLevel != -1) verboseFlag = in.debugLevel;
    return QD_API_Error::fromPrivate_(collected);
}

const char* QD_API::clientVersion() {
    return OdStub::clientWhat();
}

QD_API::~QD_API() = default;

namespace {

bool hasValue(const QD_API_Object& object, const char* name) {
    QD_API_String ignored;
    return object.value(name, ignored);
}

void addIfSet(QD_API_Object& parameters, const char* name, const QD_API_String& value) {
    if (value.length() > 0) parameters.insert(QD_API_Attribute(name, value));
}

// The insert behind a derived insertion: the caller's object, with type
// as its Type unless it names one, and the caller's parameters.
QD_API_insert_In insertRequest(const QD_API_Object& object, const char* type,
                               const QD_API_Object& parameters) {
    QD_API_insert_In insertIn;
    insertIn.object = object;
    if (!hasValue(insertIn.object, "Type")) insertIn.object.insert(QD_API_Attribute("Type", type));
    insertIn.parameters = parameters;
    return insertIn;
}

// A derived insertion's result is the insert's.
template <class Out>
Out insertResult(const QD_API_insert_Out& inserted) {
    Out out;
    out.error = inserted.error;
    out.object = inserted.object;
    return out;
}

}  // namespace

QD_API_insertDocument_Out QD_API::insertDocument(const QD_API_insertDocument_In& in) {
    QD_API_insert_In insertIn = insertRequest(in.object, "Document", in.parameters);
    addIfSet(insertIn.parameters, "Parent", in.parentIdentifier);
    insertIn.content = in.content;
    insertIn.attributeSelector = in.attributeSelector;
    insertIn.mode = in.mode;
    return insertResult<QD_API_insertDocument_Out>(insert(insertIn));
}

QD_API_insertCollection_Out QD_API::insertCollection(const QD_API_insertCollection_In& in) {
    QD_API_insert_In insertIn = insertRequest(in.object, "Document", in.parameters);
    if (!hasValue(insertIn.object, "DocumentType"))
        insertIn.object.insert(QD_API_Attribute("DocumentType", "collection"));
    addIfSet(insertIn.parameters, "Parent", in.parentIdentifier);
    insertIn.attributeSelector = in.attributeSelector;
    insertIn.mode = 0;
    return insertResult<QD_API_insertCollection_Out>(insert(insertIn));
}

QD_API_insertAnchor_Out QD_API::insertAnchor(const QD_API_insertAnchor_In& in) {
    QD_API_insert_In insertIn = insertRequest(in.object, "Anchor", in.parameters);
    addIfSet(insertIn.parameters, "Doc", in.documentIdentifier);
    addIfSet(insertIn.parameters, "GDest", in.destinationIdentifier);
    addIfSet(insertIn.parameters, "Hint", in.hint);
    insertIn.attributeSelector = in.attributeSelector;
    insertIn.mode = 0;
    return insertResult<QD_API_insertAnchor_Out>(insert(insertIn));
}

QD_API_clone_Out QD_API::clone(const QD_API_clone_In& in) {
    // A connection that cannot be cloned says so: a set-uid method stored on
    // the server reaches this on any connection, and must not end the
    // program.
    QD_VERBOSE_LINE("QD_API::clone is not supported for this kind of API (abstract)");
    QD_API_clone_Out out;
    out.error = QD_API_Error::fromPrivate_(makeApiError(QD_API_ERR_NOT_CLONEABLE, in.user.impl_()));
    return out;
}

const char* QD_API_operationName(QD_API_Operation operation) {
    static const char* const names[] = {
#define QD_API_NAME_(name, kind) #name,
        QD_API_OPERATIONS(QD_API_NAME_)
#undef QD_API_NAME_
    };
    const size_t index = static_cast<size_t>(operation);
    return index < QD_API_OPERATION_COUNT ? names[index] : nullptr;
}

bool QD_API_operationByName(const char* name, QD_API_Operation& operation) {
    if (!name) return false;
    for (size_t index = 0; index < QD_API_OPERATION_COUNT; ++index) {
        const QD_API_Operation candidate = static_cast<QD_API_Operation>(index);
        if (std::strcmp(QD_API_operationName(candidate), name) == 0) {
            operation = candidate;
            return true;
        }
    }
    return false;
}

QD_APIHolder::~QD_APIHolder() {
    if (owns && api) delete api;
}
