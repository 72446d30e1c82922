#ifndef QD_API_SSP_CPLUSPLUS_GENERATED_SPECS_H
#define QD_API_SSP_CPLUSPLUS_GENERATED_SPECS_H

#include <cstdint>

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/paramspec.h"
#include "api/ssp/cplusplus/typespec.h"

// Building blocks of the methods that class commit generates.

// A parameter with stated necessity and direction, prompt on, order 0 and
// nothing else.
SSP_ParamSpec dc_generatedSpec(const SSP_TypeSpec& type, const RString& name, int32_t necessity,
                               int32_t direction);
// "qd_this": a required in instance pointer of any class.
SSP_ParamSpec dc_thisSpec();
// The captions when there is at least one, else one English caption.
SSP_CaptionSpec dc_captionsOr(const SSP_CaptionSpec& captions, const RString& english);
// The parameters of a method over an instance's members: "qd_this", then
// for each public member (others are skipped) one of its type and name, with
// the necessity and direction given, its captions (or its name as the
// English one) and its order; sorted. fillFromMember: each is prefilled from
// its member, so that a form built from the specs shows the current values.
SSP_ParamSpecs dc_memberSpecs(const DC_MemberSpecArray& members, int32_t necessity,
                              int32_t direction, bool fillFromMember);
// A plain definition in language "builtin" over the parameters.
SSP_FunctionDefinitionPtr dc_builtinDefinition(const SSP_ParamSpecs& specs);

#endif
