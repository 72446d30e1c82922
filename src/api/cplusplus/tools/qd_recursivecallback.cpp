#include "api/cplusplus/tools/qd_recursivecallback.h"

#include "api/cplusplus/private/error_private.h"
#include "common/server/recursivemoddel.h"
#include "common/utils/qdassert.h"

int QD_RecursiveCallback::prepareCollection(const QD_API_Object&, const QD_API_Object&) {
    return 0;
}
int QD_RecursiveCallback::finishCollection(const QD_API_Object&, const QD_API_Object&) {
    return 0;
}
int QD_RecursiveCallback::execute(const QD_API_Object&, const QD_API_Object&) {
    return 0;
}
bool QD_RecursiveCallback::handleError(const QD_API_Error&) {
    return true;
}

namespace {

// The reason code of a member callback that answered neither 0 nor 1.
const int kUnhandledExecuteResult = 100;

bool valueIs(const QD_API_Object& object, const char* name, const char* expected) {
    QD_API_String value;
    return object.value(name, value) && value.compare(expected) == 0;
}

}  // namespace

int QD_RecursiveCallback::recurse(const QD_API_String& id, const QD_API_Object& parent) {
    // A derived class may start a walk of its own from a callback: the marks
    // belong to the outermost one.
    if (depth_ == 0) {
        entered_.clear();
        reported_.clear();
    }
    ++depth_;
    const int result = walk_(id, parent);
    --depth_;
    return result;
}

bool QD_RecursiveCallback::firstEntry_(const std::string& goid) {
    if (entered_.count(goid) == 0) return true;
    if (reported_.insert(goid).second)
        handleError(QD_API_Error::fromPrivate_(
            makeSingleError(RecursiveModDel::metAgainWarning(RString(goid.c_str())))));
    return false;
}

int QD_RecursiveCallback::walk_(const QD_API_String& id, const QD_API_Object& parent) {
    QD_API_object_In objectIn;
    objectIn.objectIdentifier = id;
    const QD_API_object_Out rootOut = api_->object(objectIn);
    const QD_API_Object& root = rootOut.object;
    if (!valueIs(root, "DocumentType", "collection")) {
        // A failed look-up is reported to the member callback: there is no
        // member list to hand it to.
        if (rootOut.error.error() && handleError(rootOut.error)) return 0;
        return execute(parent, root);
    }

    QD_API_String rootGoid;
    entered_.insert(root.value("GOid", rootGoid) ? rootGoid.string() : id.string());

    bool stop = false;
    int result = 0;

    QD_API_children_In subsIn;
    subsIn.objectIdentifier = id;
    subsIn.attributeSelector.insert("GOid");
    subsIn.objectQuery = "DocumentType=collection";
    QD_API_children_Out children = api_->children(subsIn);
    if (children.error.error()) stop = handleError(children.error);

    QD_API_Object sub;
    for (int i = 0; !stop && children.objects.object(i, sub); ++i) {
        const int prepared = prepareCollection(root, sub);
        QD_ASSERT(prepared == 0 || prepared == 1, "prepareCollection() returned unhandled value");
        if (prepared == 0) {
            QD_API_String goid;
            int walked = 0;
            if (sub.value("GOid", goid) && !valueIs(sub, "CollectionType", "ServColl") &&
                firstEntry_(goid.string())) {
                walked = walk_(goid, sub);
            }
            QD_ASSERT(walked == 0 || walked == 1,
                      "QD_RecursiveCallback() returned unhandled value");
            if (walked == 1) {
                stop = true;
                break;
            }
        }
        const int finished = finishCollection(root, sub);
        QD_ASSERT(finished == 0, "finishCollection() returned unhandled value");
    }

    QD_API_children_In membersIn;
    membersIn.objectIdentifier = id;
    membersIn.objectQuery = query_;
    children = api_->children(membersIn);
    if (children.error.error()) stop = handleError(children.error);

    QD_API_Object member;
    for (int i = 0; !stop && children.objects.object(i, member); ++i) {
        result = execute(root, member);
        if (result == 0) continue;
        if (result != 1) {
            // Handing the member over again could loop for ever: an
            // unknown answer is reported as an error and ends this level.
            handleError(QD_API_Error::fromPrivate_(makeApiError(
                kUnhandledExecuteResult, RString("execute() returned unhandled value"))));
            result = 1;
        }
        stop = true;
    }
    return result;
}
