/*
 * Puts the argument check in front of a function's own code and settles when two languages count
 * as one. execute() builds a checked list from the caller's arguments and hands only that list to
 * the derived class's execute_(). Equality and order of languages both ignore ASCII case, which
 * lets a sorted map keyed by language find an entry under another spelling.
 */
#include "api/ssp/cplusplus/function.h"

#include "api/ssp/cplusplus/attribute_text.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "common/utils/qdassert.h"

SSP_LanguageProps::SSP_LanguageProps(const RString& language)
    : language_(language), context_(dc_core) {
    QD_ASSERT(language.length() != 0, "SSP_LanguageProps::SSP_LanguageProps(): empty language");
}

void SSP_LanguageProps::setContext(const RString& context) {
    context_ = context.length() == 0 ? dc_core : context;
}

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The two texts lowered (ssp_lowered: ASCII letters, up to each text's first
// NUL) are equal; compared in place, as every method look-up asks this.
bool ssp_sameLanguage(const RString& a, const RString& b) {
    const int n = a.length();
    if (n != b.length()) return false;
    const char* x = a.c_str();
    const char* y = b.c_str();
    bool lowerX = true;
    bool lowerY = true;
    // Each text is lowered only up to its own first NUL: "A\0b" equals "a\0b" but not "a\0B".
    for (int i = 0; i < n; ++i) {
        lowerX = lowerX && x[i] != '\0';
        lowerY = lowerY && y[i] != '\0';
        if ((lowerX ? lowerAscii(x[i]) : x[i]) != (lowerY ? lowerAscii(y[i]) : y[i])) return false;
    }
    return true;
}

// Has to fold case just as ssp_sameLanguage does, or the order and operator== would disagree about
// which names are the same.
bool SSP_LanguageProps::operator<(const SSP_LanguageProps& other) const {
    return ssp_lowered(language_) < ssp_lowered(other.language_);
}

SSP_LanguageProps ssp_builtinLanguage() {
    return SSP_LanguageProps(dc_builtin);
}

SSP_Function::SSP_Function(const SSP_FunctionDefinitionPtr& definition) : definition_(definition) {
    QD_ASSERT(definition_.ok(), "SSP_Function::SSP_Function(): nil fundef");
}

ErrorPrivate SSP_Function::execute(DC_API_Private& context, SSP_ParametersPtr& arguments) {
    QD_ASSERT(arguments.ok(), "SSP_Function::execute(): nil arguments");
    SSP_ParametersPtr checked = new SSP_Parameters;
    ErrorPrivate result;
    result.add(definition_->paramSpecs().check(*arguments, *checked).impl_());
    if (result.error()) return result;
    return execute_(context, checked);
}
