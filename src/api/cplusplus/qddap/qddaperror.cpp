#include "api/cplusplus/qddap/qddaperror.h"

namespace {

UniversalErrorEntry entry(int code, UniversalErrorEntry::Type type) {
    return makeModuleReason(QDDAP_SOURCE_CLIENT, type, code);
}

}  // namespace

ErrorPrivate QDDAPError::error(int code) {
    return makeSingleError(entry(code, UniversalErrorEntry::ERROR));
}

ErrorPrivate QDDAPError::error(int code, const RString& file, const RString& quote) {
    return makeSingleError(entry(code, UniversalErrorEntry::ERROR).setFile(file).setQuote(quote));
}

ErrorPrivate QDDAPError::error(int code, int xPos, int yPos) {
    return makeSingleError(entry(code, UniversalErrorEntry::ERROR).setXPos(xPos).setYPos(yPos));
}

ErrorPrivate QDDAPError::warning(int code, const RString& quote) {
    return makeSingleError(entry(code, UniversalErrorEntry::WARNING).setQuote(quote));
}

ErrorPrivate QDDAPError::warning(int code, const RString& file, const RString& quote) {
    return makeSingleError(entry(code, UniversalErrorEntry::WARNING).setFile(file).setQuote(quote));
}

ErrorPrivate QDDAPError::warning(int code, int xPos, int yPos) {
    return makeSingleError(entry(code, UniversalErrorEntry::WARNING).setXPos(xPos).setYPos(yPos));
}

UniversalErrorEntry QDDAPError::reason(int code) {
    return entry(code, UniversalErrorEntry::ERROR);
}
