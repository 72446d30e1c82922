#ifndef QD_API_SSP_CPLUSPLUS_SSP_ERROR_H
#define QD_API_SSP_CPLUSPLUS_SSP_ERROR_H

#include "api/cplusplus/private/error_private.h"
#include "common/utils/str.h"

// Error numbers of the type and value system: each names the class that
// reports it; the reason codes are that class's own.
enum SSP_ErrorNumber {
    SSP_ERR_VALUE_STRING = 50013,
    SSP_ERR_VALUE_INTEGER = 50014,
    SSP_ERR_PARAMETERS = 50015,
    SSP_ERR_PARAMSPEC = 50016,
    SSP_ERR_TYPESPEC = 50017,
    SSP_ERR_PARAMSPECS = 50018,
    SSP_ERR_VALUE_FLOAT = 50022,
    SSP_ERR_VALUE_BOOLEAN = 50024,
    SSP_ERR_CAPTIONSPEC = 50026,
    SSP_ERR_ENUMSPEC = 50029,
    SSP_ERR_VALUE_PTR = 50045,
    SSP_ERR_VALUE_API = 50050,
    SSP_ERR_RANGESPEC = 50054,
    SSP_ERR_VALUE_OBJECTARRAY = 50058,
    SSP_ERR_VALUE_STRINGARRAY = 50059,
    SSP_ERR_NAMESPEC = 50060,
    SSP_ERR_VALUE_ATTRIBUTE = 50066,
    SSP_ERR_VALUE_CLASSDEF = 50071,
    SSP_ERR_VALUE_MEMBERSPECARRAY = 50072,
    SSP_ERR_VALUE_METHODARRAY = 50073,
    SSP_ERR_VALUE_PARAMSPECS = 50074,
    SSP_ERR_VALUE_METHOD = 50075,
    SSP_ERR_PARAMSPECS_READER = 50077,
    SSP_ERR_SIGNATURE = 50078,
    SSP_ERR_VALUE_LANGSTRING = 70020,
};

// Success: an error without reasons.
ErrorPrivate ssp_no_error();
// One error record: source = number, code = reason, the quote (and, for the
// few reasons that carry a second text, the file field); everything else 0.
ErrorPrivate ssp_error(int number, int reason);
ErrorPrivate ssp_error(int number, int reason, const RString& quote);
ErrorPrivate ssp_error(int number, int reason, const RString& quote, const RString& file);
UniversalErrorEntry ssp_reason(int number, int reason, const RString& quote = RString(),
                               const RString& file = RString());

#endif
