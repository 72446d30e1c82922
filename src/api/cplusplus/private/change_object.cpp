#include "api/cplusplus/private/change_object.h"

#include "api/cplusplus/private/author_title.h"
#include "api/cplusplus/private/insert.h"
#include "common/server/changeattr.h"
#include "common/server/secretmask.h"
#include "common/utils/sortedarray.h"
#include "common/utils/verbose.h"

namespace {

const RStringConstant AUTHOR("Author");
const RStringConstant TIME_MODIFIED("TimeModified");

// Whether Author takes part in the change; drops it from wanted where it
// must not or need not.
bool decideAuthor(bool qualified, const Attributes& orig, Attributes& wanted) {
    if (!qualified) {
        wanted.remove(AUTHOR);
        return false;
    }
    RString next;
    if (!wanted.value(AUTHOR, next)) return false;
    RString current;
    if (!orig.value(AUTHOR, current)) return true;
    if (current == next) {
        wanted.remove(AUTHOR);
        return false;
    }
    QD_VERBOSE_TEXT("change_object(): exchanging Author=" + current + " with Author=" + next);
    return true;
}

}  // namespace

ErrorPrivate change_object(OdStub& stub, const RString& record, const Attributes& orig,
                           const Attributes& wanted, bool strict, bool keepPath,
                           bool keepTimeModified, bool keepTime) {
    ErrorPrivate refused = check_attribute_names(wanted);
    if (refused.error()) return refused;
    // Records of users may hold passwords: traces show them masked.
    QD_VERBOSE_TEXT("change_object(): orig\n" + maskSecrets(orig.toRecord()) + "\nnew:\n" +
                    maskSecrets(wanted.toRecord()));
    QD_TRACE("DEB_API", "change_object(): orig\n"
                            << maskSecrets(orig.toRecord()).c_str() << "\nnew:\n"
                            << maskSecrets(wanted.toRecord()).c_str());
    Attributes next(wanted);
    Attributes current(orig);
    bool qualified = false;
    split_name_qualifier(stub.user(), qualified);
    const bool exchangeAuthor = decideAuthor(qualified, current, next);
    const SortedArray<RString> noExclusions;
    bool sent = false;
    if (strict) {
        QD_TRACE("DEB_API", "change_object(): strict_replace==true");
        next.filterForUpdate(noExclusions, keepPath, exchangeAuthor, qualified, keepTimeModified);
        current.filterForUpdate(noExclusions, keepPath, exchangeAuthor, qualified,
                                keepTimeModified);
        const Attributes add = Attributes::difference(current, next);
        const Attributes rem = Attributes::difference(next, current);
        QD_TRACE("DEB_API", "change_object(): add: " << maskSecrets(add.toRecord()).c_str());
        QD_TRACE("DEB_API", "change_object(): rem: " << maskSecrets(rem.toRecord()).c_str());
        sent = ChangeAttr::changeAttributes(stub, add, rem, record, keepTime);
    } else {
        sent = Attributes::updateAttributes(stub, record, next, noExclusions, keepPath, false,
                                            exchangeAuthor, qualified, keepTime);
    }
    return sent ? ErrorPrivate() : makeNativeError(stub.state());
}

ErrorPrivate keep_time_modified(OdStub& stub, const RString& record, const Attributes& templ,
                                bool keepTime) {
    const AttributeEntry* wantedTime = templ.get(TIME_MODIFIED);
    if (!wantedTime || wantedTime->count() == 0) return ErrorPrivate();
    const Attributes orig = Attributes::parse(record);
    Attributes wanted(orig);
    wanted.remove(TIME_MODIFIED);
    wanted.insert(*wantedTime);
    return change_object(stub, record, orig, wanted, true, false, true, keepTime);
}
