#include "api/qdtp/qdtpproterror.h"

namespace {

UniversalErrorEntry reason(int code, UniversalErrorEntry::Type type) {
    return makeModuleReason(QDTP_SOURCE_CLIENT, type, code);
}

}  // namespace

ErrorPrivate makeQDTPError(int code, const RString& quote) {
    return makeSingleError(reason(code, UniversalErrorEntry::ERROR).setQuote(quote));
}

ErrorPrivate makeQDTPError(int code, int xPos, int yPos) {
    return makeSingleError(reason(code, UniversalErrorEntry::ERROR).setXPos(xPos).setYPos(yPos));
}

ErrorPrivate makeQDTPError(int code, const RString& file, int line) {
    return makeSingleError(reason(code, UniversalErrorEntry::ERROR).setFile(file).setLine(line));
}

ErrorPrivate makeQDTPWarning(int code, const RString& quote) {
    return makeSingleError(reason(code, UniversalErrorEntry::WARNING).setQuote(quote));
}

ErrorPrivate makeQDTPWarning(int code, int xPos, int yPos) {
    return makeSingleError(reason(code, UniversalErrorEntry::WARNING).setXPos(xPos).setYPos(yPos));
}

UniversalErrorEntry makeQDTPReason(int code) {
    return reason(code, UniversalErrorEntry::ERROR);
}

UniversalErrorEntry makeQDTPReason(int code, const RString& quote) {
    return reason(code, UniversalErrorEntry::ERROR).setQuote(quote);
}
