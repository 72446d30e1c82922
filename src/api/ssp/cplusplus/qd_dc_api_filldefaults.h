#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_FILLDEFAULTS_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_FILLDEFAULTS_H

#include "api/cplusplus/private/error_private.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/paramspecs.h"

class DC_API_Private;
class DC_Ptr;

// The defaults a user interface shows before a call: every parameter whose
// default is taken from the instance (a data member, %%name%%, or a system
// attribute, @@name@@) gets the literal value the instance has now.
struct DC_FillDefaults {
    enum { kModule = 50081 };

    // When no default needs the instance, result is a copy of specs and the
    // instance is not read. Otherwise result holds the filled specs sorted
    // by Order, without those that could not be filled (each of which adds
    // its reasons: 50081/1 the instance has no class, 50081/2 no member of
    // that name, 50081/3 the attribute is no value of the parameter's
    // type); a system attribute the object lacks keeps its fill. When the
    // instance cannot be read result is unchanged.
    static ErrorPrivate doit(const SSP_ParamSpecs& specs, DC_API_Private& engine,
                             const QD_API_String& objectidentifier, SSP_ParamSpecs& result);
    // The filling itself, on an instance already read.
    static ErrorPrivate fill(const SSP_ParamSpecs& specs, DC_API_Private& engine,
                             const DC_Ptr& instance, SSP_ParamSpecs& result);
};

#endif
