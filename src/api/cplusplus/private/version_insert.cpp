#include "api/cplusplus/private/version_insert.h"

ErrorPrivate ins_version_obj(OdStub& /*stub*/, const Attributes& /*templ*/,
                             const Attributes& /*parameters*/, const ObjectID& /*document*/,
                             int /*major*/, int /*minor*/, const RString& /*comment*/,
                             const ContentPrivate& /*content*/, bool /*plain*/,
                             ObjectID& /*newId*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_version_doc(OdStub& /*stub*/, const Attributes& /*templ*/,
                             const Attributes& /*parameters*/, const ObjectID& /*document*/,
                             int /*major*/, int /*minor*/, const RString& /*comment*/,
                             const RString& /*base*/, const ContentPrivate& /*content*/,
                             bool /*plain*/, ObjectID& /*newId*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate ins_version_plain(OdStub& /*stub*/, const Attributes& /*templ*/,
                               const Attributes& /*parameters*/, const ObjectID& /*document*/,
                               int /*major*/, int /*minor*/, const RString& /*comment*/,
                               const ContentPrivate& /*content*/, ObjectID& /*newId*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_version_obj(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                              const Attributes& /*templ*/, bool /*strict*/, const RString& /*base*/,
                              const ContentPrivate& /*content*/, bool /*plain*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_version_doc(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                              const Attributes& /*orig*/, const Attributes& /*templ*/,
                              bool /*strict*/, const RString& /*base*/,
                              const ContentPrivate& /*content*/, bool /*plain*/) {
    return makeApiError(1, RString("not implemented"));
}

ErrorPrivate repl_version_plain(OdStub& /*stub*/, const ObjectID& /*id*/, const RString& /*record*/,
                                const Attributes& /*orig*/, const Attributes& /*templ*/,
                                bool /*strict*/, const ContentPrivate& /*content*/) {
    return makeApiError(1, RString("not implemented"));
}
