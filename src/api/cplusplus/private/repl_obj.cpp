/*
 * Picks the way to replace an object from its stored record: Type leads to documents or anchors,
 * and TType to users or groups when there is no Type. It also holds the version-control steps
 * around a replace. The caller runs prepare_version_replace first, replaces the object under the
 * id that call leaves, and ends with replace_checkin, handing over the same id and the two flags.
 * Nothing is kept between these calls except what the caller passes on.
 */
#include "api/cplusplus/private/change_object.h"
#include "api/cplusplus/private/insert.h"
#include "api/cplusplus/private/replace.h"
#include "api/cplusplus/private/write_helpers.h"
#include "common/errorhandler/universalerrorhandler.h"
#include "common/server/qdversioncontrol.h"
#include "common/utils/verbose.h"

using namespace write_names;

namespace {

// Users, groups, collections: attributes only, Path refused.
ErrorPrivate replaceAttributes(OdStub& stub, const RString& record, const Attributes& orig,
                               const Attributes& templ, bool strict) {
    // Anchors pass through this check too, after their own test of TAnchor.
    if (templ.contains(PATH)) return makeApiError(QD_API_PATH_NOT_ALLOWED);
    return change_object(stub, record, orig, templ, strict, false, false, false);
}

ErrorPrivate repl_user(OdStub& stub, const ObjectID&, const RString& record, const Attributes& orig,
                       const Attributes& templ, bool strict) {
    QD_VERBOSE_TEXT("repl_user()");
    return replaceAttributes(stub, record, orig, templ, strict);
}

ErrorPrivate repl_group(OdStub& stub, const ObjectID&, const RString& record,
                        const Attributes& orig, const Attributes& templ, bool strict) {
    QD_VERBOSE_TEXT("repl_group()");
    return replaceAttributes(stub, record, orig, templ, strict);
}

ErrorPrivate repl_anchor(OdStub& stub, const ObjectID&, const RString& record,
                         const Attributes& orig, const Attributes& templ, bool strict) {
    QD_VERBOSE_TEXT("repl_anchor()");
    // An anchor stored without the attribute counts as SRC, so the default is set before the
    // record is asked.
    RString stored = SRC;
    orig.value(TANCHOR, stored);
    RString wanted;
    // A template that names the attribute must match the stored value or its default, so an
    // explicit SRC is fine for a record that has none. A template that omits it is accepted only
    // when the stored value is SRC, because leaving out another value would change the anchor's
    // kind.
    if (templ.value(TANCHOR, wanted) ? wanted != stored : stored != SRC)
        return makeApiError(QD_API_TANCHOR_CHANGED);
    return replaceAttributes(stub, record, orig, templ, strict);
}

ErrorPrivate replaceByTType(OdStub& stub, const ObjectID& id, const RString& record,
                            const Attributes& orig, const Attributes& templ, bool strict,
                            const ContentPrivate& content) {
    const RString stored = orig.value(TTYPE);
    RString wanted;
    // TType must be repeated in the template, while Type may be left out.
    if (!templ.value(TTYPE, wanted))
        return write_refusal("repl_obj(): attempt to remove TType", QD_API_TTYPE_CHANGED);
    if (wanted != stored) return makeApiError(QD_API_TTYPE_CHANGED);
    ErrorPrivate result;
    if (stored == USER) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_REPL_USER_CONTENT_IGNORED));
        result.add(repl_user(stub, id, record, orig, templ, strict));
    } else if (stored == GROUP) {
        if (has_content(content)) result.add(makeApiWarning(QD_API_REPL_GROUP_CONTENT_IGNORED));
        result.add(repl_group(stub, id, record, orig, templ, strict));
    } else {
        result.add(makeApiReason(QD_API_STORED_BAD_TTYPE));
    }
    return result;
}

}  // namespace

ErrorPrivate repl_obj(OdStub& stub, const ObjectID& id, const RString& record,
                      const Attributes& templ, bool strict, const RString& base,
                      const RString& language, const ContentPrivate& content, bool htmlAsPlain) {
    QD_VERBOSE_TEXT("repl_obj()");
    // The names are checked before the record is looked at, so a bad template is refused in the
    // same way for every kind of object.
    ErrorPrivate refused = check_attribute_names(templ);
    if (refused.error()) return refused;
    const Attributes orig = Attributes::parse(record);
    RString stored;
    if (orig.value(TYPE, stored)) {
        RString wanted;
        // Only a Type that differs is refused; an absent one means the stored Type.
        if (templ.value(TYPE, wanted) && wanted != stored) return makeApiError(QD_API_TYPE_CHANGED);
        if (stored == DOCUMENT)
            return repl_doc(stub, id, record, orig, templ, strict, base, language, content,
                            htmlAsPlain);
        if (stored == ANCHOR) {
            ErrorPrivate result;
            if (has_content(content))
                result.add(makeApiWarning(QD_API_REPL_ANCHOR_CONTENT_IGNORED));
            result.add(repl_anchor(stub, id, record, orig, templ, strict));
            return result;
        }
        return makeApiError(QD_API_INSERT_UNSUPPORTED, "replace Type=" + stored);
    }
    // Reached only when the record has no Type, so Type takes precedence where a record holds
    // both.
    if (orig.contains(TTYPE)) return replaceByTType(stub, id, record, orig, templ, strict, content);
    return makeApiError(QD_API_INSERT_UNSUPPORTED,
                        RString("replace that kind of object (neither Type nor TType)"));
}

ErrorPrivate prepare_version_replace(OdStub& stub, ObjectID& id, bool automaticCheckout,
                                     bool forcedControl, bool& controlled, bool& checkedOut) {
    // Set first, so that an early return does not leave the caller with old values.
    controlled = false;
    checkedOut = false;
    QDVersionControl versions(stub, automaticCheckout, forcedControl, false, false, true);
    ErrorPrivate result;
    bool known = false;
    {
        // The recorder is one shared instance. It is cleared before the query to keep older
        // reasons out, and its reasons are copied before the second clear would drop them. Both
        // keep flags are off afterwards.
        UniversalErrorHandler& recorder = UniversalErrorHandler::instance();
        recorder.keepErrors = true;
        recorder.keepWarnings = true;
        recorder.clear();
        // The state query moves its id to the versions it finds; the
        // replace goes to the resolved id unless a check-out below says
        // otherwise.
        ObjectID probe(id);
        uint32_t major = 0;
        uint32_t minor = 0;
        known = versions.versionState(probe, controlled, checkedOut, major, minor);
        result.add(recorder.allReasons);
        recorder.clear();
        recorder.keepErrors = false;
        recorder.keepWarnings = false;
    }
    if (!known) {
        // A failed query always says why: without a recorded reason the
        // caller would take it for success.
        if (!result.error()) result.add(makeNativeError(stub.state()));
        return result;
    }
    // Checking in an uncontrolled object gives it its first version. Setting the local
    // automaticCheckout then makes the next block check it out, whatever the caller passed.
    if (!controlled && forcedControl) {
        if (!stub.checkInVersion(id, -1, -1, RString(), false)) {
            result.add(makeNativeError(stub.state()));
            return result;
        }
        controlled = true;
        automaticCheckout = true;
    }
    // An object that is already checked out skips this step and keeps its id.
    if (controlled && !checkedOut && automaticCheckout) {
        ObjectID checkedOutId;
        if (!stub.checkOutVersion(id, checkedOutId)) {
            result.add(makeNativeError(stub.state()));
            return result;
        }
        checkedOut = true;
        // The id changes only after a successful check-out, so on failure the caller still holds
        // the id it passed in.
        id = checkedOutId;
    }
    return result;
}

ErrorPrivate replace_checkin(OdStub& stub, const ObjectID& id, bool controlled, bool checkedOut,
                             bool commit, bool revertIfNotChanged) {
    // If one of the three is missing there is nothing to check in, and the empty result counts as
    // success.
    if (!(controlled && checkedOut && commit)) return ErrorPrivate();
    if (!stub.checkInVersion(id, -1, -1, RString(), revertIfNotChanged))
        return makeNativeError(stub.state());
    return ErrorPrivate();
}
