#include "api/cplusplus/private/replace.h"

ErrorPrivate repl_obj(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                      const Attributes& /*templ*/, bool /*strict*/, const RString& /*base*/,
                      const RString& /*language*/, const ContentPrivate& /*content*/,
                      bool /*htmlAsPlain*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_user(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                       const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_group(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                        const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_anchor(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                         const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate prepare_version_replace(OdStub& /*stub*/, ObjectID& /*id*/, bool /*automaticCheckout*/,
                                     bool /*forcedControl*/, bool& /*controlled*/,
                                     bool& /*checkedOut*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate replace_checkin(OdStub& /*stub*/, const ObjectID& /*id*/, bool /*controlled*/,
                             bool /*checkedOut*/, bool /*commit*/, bool /*revertIfNotChanged*/) {
    return makeApiError(1, RString("not implemented"));
}
