/*
 * Turns the stored codes for a parameter's necessity and direction into keywords and compares
 * parameter names. Both string() methods pass keywordOf a small table of codes and words, together
 * with the class name that its assertion text quotes.
 */
#include "api/ssp/cplusplus/paramvocab.h"

#include <initializer_list>
#include <string>

#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"

namespace {
struct Keyword {
    int32_t code;
    // A reference, not a copy: a copy would die with the caller's temporary table and leave the
    // reference that keywordOf returns dangling.
    const RString& word;
};

// The keyword of a code; a code without one is a fatal assertion naming
// the class.
const RString& keywordOf(int32_t code, std::initializer_list<Keyword> keywords,
                         const char* className) {
    for (const Keyword& keyword : keywords)
        if (keyword.code == code) return keyword.word;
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
    return keywordOf(necessity, {{REQUIRED, dc_required}, {OPTIONAL, dc_optional}},
                     "SSP_NecessitySpec");
}

const RString& SSP_InOutSpec::string() const {
    return keywordOf(direction, {{S_IN, dc_in}, {S_OUT, dc_out}, {S_INOUT, dc_inout}},
                     "SSP_InOutSpec");
}
