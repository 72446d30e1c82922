#ifndef QD_API_SSP_CPLUSPLUS_DC_CONVERTERS_H
#define QD_API_SSP_CPLUSPLUS_DC_CONVERTERS_H

#include "api/cplusplus/public/qd_api_records.h"
#include "api/ssp/cplusplus/params.h"

// The client API operations that act on one object and that the
// document-class layer hands to the "qd_api_<name>" method of the object's
// class (insert, the 29th, has a road of its own).
#define DC_ROUTED_OPERATIONS(X) \
    X(children)                 \
    X(parents)                  \
    X(move)                     \
    X(link)                     \
    X(copy)                     \
    X(remove)                   \
    X(srcAnchors)               \
    X(dstAnchors)               \
    X(content)                  \
    X(lock)                     \
    X(unlock)                   \
    X(checkIn)                  \
    X(checkOut)                 \
    X(revert)                   \
    X(history)                  \
    X(linkVersion)              \
    X(insertVersion)            \
    X(removeVersion)            \
    X(freeVersion)              \
    X(setCommittedVersion)      \
    X(configurationHistory)     \
    X(saveConfiguration)        \
    X(restoreConfiguration)     \
    X(mergeConfiguration)       \
    X(removeConfiguration)      \
    X(dstOfSrcAnchor)           \
    X(srcsOfDst)                \
    X(objectByAnchor)

// Between a routed operation's records and the parameter list of its
// "qd_api_" method. Each record field is a parameter of a fixed lower-case
// name ("version", "objectquery", "attributeselector", ...); the object
// identifier is no parameter: the method runs on the object, and params2in
// takes the identifier from the "GOid" of the instance in "qd_this". The
// error is never a parameter either: it is the result of the call.
//
// in2params:  makes `params` refer to a new list holding the record's fields.
// params2in:  fills the record's fields from the parameters of their names;
//             a field whose parameter is missing or of another type keeps
//             its value.
// out2params: assigns each result to the parameter of its name the list
//             already holds; the list never grows.
// params2out: fills the results from the parameters of their names.
#define DC_DECLARE_CONVERTERS_(op)                                            \
    void in2params(const QD_API_##op##_In& in, SSP_ParametersPtr& params);    \
    void params2in(const SSP_ParametersPtr& params, QD_API_##op##_In& in);    \
    void out2params(const QD_API_##op##_Out& out, SSP_ParametersPtr& params); \
    void params2out(const SSP_ParametersPtr& params, QD_API_##op##_Out& out);
DC_ROUTED_OPERATIONS(DC_DECLARE_CONVERTERS_)
#undef DC_DECLARE_CONVERTERS_

#endif
