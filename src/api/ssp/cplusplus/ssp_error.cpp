#include "api/ssp/cplusplus/ssp_error.h"

UniversalErrorEntry ssp_reason(int number, int reason, const RString& quote, const RString& file) {
    UniversalErrorEntry entry;
    entry.setSource(number).setCode(reason).setQuote(quote).setFile(file);
    return entry;
}

ErrorPrivate ssp_no_error() {
    return ErrorPrivate();
}

ErrorPrivate ssp_error(int number, int reason) {
    return ssp_error(number, reason, RString(), RString());
}

ErrorPrivate ssp_error(int number, int reason, const RString& quote) {
    return ssp_error(number, reason, quote, RString());
}

ErrorPrivate ssp_error(int number, int reason, const RString& quote, const RString& file) {
    ErrorPrivate error;
    error.add(ssp_reason(number, reason, quote, file));
    return error;
}
