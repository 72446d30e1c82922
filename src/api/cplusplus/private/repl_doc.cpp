#include "api/cplusplus/private/replace.h"

ErrorPrivate repl_doc(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                      const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/,
                      const RString& /*base*/, const RString& /*language*/,
                      const ContentPrivate& /*content*/, bool /*htmlAsPlain*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_plain(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                        const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/,
                        const ContentPrivate& /*content*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_html(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                       const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/,
                       const RString& /*base*/, const RString& /*language*/,
                       const ContentPrivate& /*content*/, bool /*htmlAsPlain*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_coll(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                       const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_remote(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                         const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_cgi(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                      const Attributes& /*orig*/, const Attributes& /*templ*/, bool /*strict*/) {
    return makeApiError(1, RString("not implemented"));
}
