#include "api/ssp/cplusplus/function.h"

#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/qdassert.h"

SSP_LanguageProps::SSP_LanguageProps(const RString& language)
    : language_(language), context_(dc_core) {
    QD_ASSERT(language.length() != 0, "SSP_LanguageProps::SSP_LanguageProps(): empty language");
}

void SSP_LanguageProps::setContext(const RString& context) {
    context_ = context.length() == 0 ? dc_core : context;
}
