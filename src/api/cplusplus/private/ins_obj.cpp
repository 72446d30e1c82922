#include "api/cplusplus/private/insert.h"

const char* const QD_DEFAULT_HTML_BASE = "http://127.0.0.1/";

ErrorPrivate check_attribute_names(const Attributes& /*list*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_obj(OdStub& /*stub*/, const Attributes& /*templ*/,
                     const Attributes& /*parameters*/, const ContentPrivate& /*content*/,
                     bool /*insertHtmlAsPlain*/, ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_user(OdStub& /*stub*/, const Attributes& /*templ*/, ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_group(OdStub& /*stub*/, const Attributes& /*templ*/, ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_anchor(OdStub& /*stub*/, const Attributes& /*templ*/,
                        const Attributes& /*parameters*/, ObjectID& /*id*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate insert_checkin(OdStub& /*stub*/, ObjectID& /*id*/, bool /*checkIn*/,
                            bool /*checkOut*/) {
    return makeApiError(1, RString("not implemented"));
}
