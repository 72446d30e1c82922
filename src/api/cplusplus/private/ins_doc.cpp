#include "api/cplusplus/private/insert.h"

ErrorPrivate ins_doc(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                     const RString& /*base*/, const RString& /*language*/,
                     const ContentPrivate& /*content*/, bool /*insertHtmlAsPlain*/,
                     ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_plain(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                       const ContentPrivate& /*content*/, ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_html(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                      const RString& /*base*/, const RString& /*language*/,
                      const ContentPrivate& /*content*/, bool /*insertHtmlAsPlain*/,
                      ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_remote(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                        ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_cgi(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                     ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_coll(OdStub& /*stub*/, const Attributes& /*templ*/, const ObjectID& /*parent*/,
                      ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}
