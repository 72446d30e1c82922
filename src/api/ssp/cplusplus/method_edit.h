#ifndef QD_API_SSP_CPLUSPLUS_METHOD_EDIT_H
#define QD_API_SSP_CPLUSPLUS_METHOD_EDIT_H

#include <functional>

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/function.h"
#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/method.h"
#include "api/ssp/cplusplus/value_ptr.h"

// The body of the generated "qd_edit": it stores one argument per public
// member through the instance's "qd_set", public members of the superclasses
// included; a member without argument ends the run with 50015/2 (the
// members before it are set).
DC_DECLARE_BUILTIN_FUNCTION(DC_Method_edit)

// Runs the step for each public member of the instance in "qd_this", own
// ones first; the first step that fails ends the run with its error, and
// 70015/27 refuses an instance without pointer or class. Traced under the
// calling method's category.
using DC_MemberStep =
    std::function<ErrorPrivate(const SSP_Value_Ptr& instance, const RString& name)>;
ErrorPrivate dc_eachPublicMember(const SSP_Parameters& arguments, const char* traceCategory,
                                 const DC_MemberStep& step);

// The generated "qd_edit" over the public members given (others are skipped),
// captioned English "Edit Members", German "Member bearbeiten".
DC_MethodPtr make_edit(const DC_MemberSpecArray& publicMembers);

#endif
