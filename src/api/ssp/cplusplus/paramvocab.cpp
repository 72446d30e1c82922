#include "api/ssp/cplusplus/paramvocab.h"

#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"

namespace {
[[noreturn]] void forgotOne(const char* className, int32_t code) {
    const std::string text =
        std::string(className) + "::string(): forgot one (" + std::to_string(code) + ")";
    QD_FAIL(text.c_str());
}
}  // namespace

ErrorPrivate SSP_NameSpec::match(const SSP_NameSpec& own, const SSP_NameSpec& other) {
    if (own.name == other.name) return ssp_no_error();
    return ssp_error(SSP_ERR_NAMESPEC, 1);
}

const RString& SSP_NecessitySpec::string() const {
    switch (necessity) {
        case REQUIRED:
            return dc_required;
        case OPTIONAL:
            return dc_optional;
    }
    forgotOne("SSP_NecessitySpec", necessity);
}

const RString& SSP_InOutSpec::string() const {
    switch (direction) {
        case S_IN:
            return dc_in;
        case S_OUT:
            return dc_out;
        case S_INOUT:
            return dc_inout;
    }
    forgotOne("SSP_InOutSpec", direction);
}
