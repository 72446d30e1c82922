#include "api/cplusplus/qddap/qddaperror.h"

namespace {

UniversalErrorEntry entry(int code, UniversalErrorEntry::Type type) {
    UniversalErrorEntry made;
    made.setSource(QDDAP_SOURCE_CLIENT).setCode(code).setType(type);
    return made;
}

ErrorPrivate single(const UniversalErrorEntry& made) {
    return ErrorPrivate(UniversalError(made));
}

}  // namespace

ErrorPrivate QDDAPError::error(int code) {
    return single(entry(code, UniversalErrorEntry::ERROR));
}

ErrorPrivate QDDAPError::error(int code, const RString& file, const RString& quote) {
    return single(entry(code, UniversalErrorEntry::ERROR).setFile(file).setQuote(quote));
}

ErrorPrivate QDDAPError::error(int code, int xPos, int yPos) {
    return single(entry(code, UniversalErrorEntry::ERROR).setXPos(xPos).setYPos(yPos));
}

ErrorPrivate QDDAPError::warning(int code, const RString& quote) {
    return single(entry(code, UniversalErrorEntry::WARNING).setQuote(quote));
}

ErrorPrivate QDDAPError::warning(int code, const RString& file, const RString& quote) {
    return single(entry(code, UniversalErrorEntry::WARNING).setFile(file).setQuote(quote));
}

ErrorPrivate QDDAPError::warning(int code, int xPos, int yPos) {
    return single(entry(code, UniversalErrorEntry::WARNING).setXPos(xPos).setYPos(yPos));
}

UniversalErrorEntry QDDAPError::reason(int code) {
    return entry(code, UniversalErrorEntry::ERROR);
}
