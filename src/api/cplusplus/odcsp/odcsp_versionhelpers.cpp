/*
 * Turns version texts into the major and minor numbers of version requests, and reorders a history
 * around its committed version. Both parsers catch their own spelling of the experimental version
 * first, so split_version gets only the remaining texts.
 */
#include "api/cplusplus/odcsp/odcsp_versionhelpers.h"

#include "api/cplusplus/private/get_object.h"
#include "common/ordale/objrecord.h"
#include "common/server/attributes.h"

namespace {

// Reason (source 50001): a version number is needed and none was given.
enum { QD_API_NO_VERSION = 28 };

}  // namespace

ErrorPrivate version_given(const RString& text) {
    return text.isEmpty() ? makeApiError(QD_API_NO_VERSION) : ErrorPrivate();
}

void removal_version(const RString& text, int& major, int& minor) {
    if (text == "QD_VERSION_EXPERIMENTAL") {
        major = -1;
        minor = -1;
        return;
    }
    split_version(text, major, minor);
}

void record_version(const RString& record, int& major, int& minor) {
    RString value;
    // The result is not checked: without the line, value stays empty and goes to split_version.
    findValue(record, RString("QD_Version="), value);
    if (value == "experimental") {
        major = -1;
        minor = -1;
        return;
    }
    split_version(value, major, minor);
}

bool mark_committed(QD_Private_ObjectField& objects, const ObjectID& committed,
                    const std::function<ObjectID(const RString&)>& mapGlobalId) {
    for (int i = 0; i < objects.objects.count(); ++i) {
        RString globalId;
        objects.objects[i].value(RString("GOid"), globalId);
        if (mapGlobalId(globalId) != committed) continue;
        // Copied before removeAt, which takes the element out of the list.
        QD_Private_Object object = objects.objects[i];
        objects.objects.removeAt(i);
        AttributeEntry status(RString("QD_VersionStatus"));
        status.addValue(RString("committed"));
        object.insert(status);
        // With B matching, A, B, C becomes A, C, B; returning at once keeps the loop off the
        // shifted indexes.
        objects.objects.append(object);
        return true;
    }
    return false;
}
