#include "api/ssp/cplusplus/memberspec.h"

#include <string>

#include "api/ssp/cplusplus/dc_names.h"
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
    QD_FAIL(text.c_str());
}

ErrorPrivate DC_MemberSpec::validate() const {
    enum { kModule = 50046 };
    ErrorPrivate result;
    const bool hasValues = values_.count() > 0;
    const bool hasRange = range_.hasBound();
    const bool hasLiteral = default_.hasLiteral();
    if (hasValues && values_.type() != type())
        result.add(ssp_error(kModule, 1, SSP_Type::string(values_.type())));
    if (hasRange && range_.type() != type())
        result.add(ssp_error(kModule, 2, SSP_Type::string(range_.type())));
    if (hasValues && hasLiteral) {
        bool found = false;
        result.add(values_.element(default_.literal(), found));
        if (result.error()) return result;
        if (!found) {
            result.add(ssp_error(kModule, 3, name_));
            return result;
        }
    }
    if (hasRange && hasLiteral) {
        bool inside = false;
        result.add(range_.element(*default_.literal(), inside));
        if (result.error()) return result;
        if (!inside) {
            result.add(ssp_error(kModule, 4, name_));
            return result;
        }
    }
    if (hasValues && hasRange) {
        SSP_ValuePtr value;
        SSP_CaptionSpec captions;
        for (int i = 0; values_.get(i, value, captions); ++i) {
            bool inside = false;
            result.add(range_.element(*value, inside));
            if (result.error()) return result;
            if (!inside) {
                result.add(ssp_error(kModule, 5, name_));
                return result;
            }
        }
    }
    return result;
}
