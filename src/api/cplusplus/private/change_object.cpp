#include "api/cplusplus/private/change_object.h"

ErrorPrivate change_object(OdStub& /*stub*/, const RString& /*record*/, const Attributes& /*orig*/,
                           const Attributes& /*wanted*/, bool /*strict*/, bool /*keepPath*/,
                           bool /*keepTimeModified*/, bool /*keepTime*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate keep_time_modified(OdStub& /*stub*/, const RString& /*record*/,
                                const Attributes& /*templ*/, bool /*keepTime*/) {
    return makeApiError(1, RString("not implemented"));
}
