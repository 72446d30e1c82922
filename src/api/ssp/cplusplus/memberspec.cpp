/*
 * Turns access codes into their names and checks a member's value description against its type,
 * leaving the rules themselves to checkValueRules_().
 */
#include "api/ssp/cplusplus/memberspec.h"

#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"

const RString& DC_AccessSpec::string(int32_t code) {
    switch (code) {
        case PUBLIC:
            return dc_public_;
        case PROTECTED:
            return dc_protected_;
        case PRIVATE:
            return dc_private_;
    }
    const std::string text = "DC_AccessSpec::string(): hmm...: " + std::to_string(code);
    // Nothing is returned after this, so QD_FAIL must not come back.
    QD_FAIL(text.c_str());
}

ErrorPrivate DC_MemberSpec::validate() const {
    enum { kModule = 50046 };
    return checkValueRules_(type(), name_, kModule, 1, 2, 3, 4, 5);
}
