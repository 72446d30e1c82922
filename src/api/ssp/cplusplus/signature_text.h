#ifndef QD_API_SSP_CPLUSPLUS_SIGNATURE_TEXT_H
#define QD_API_SSP_CPLUSPLUS_SIGNATURE_TEXT_H

#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/signature.h"

// A method signature as text: (Class: ..)(Method: ..)(Language: ..)
// (Context: ..), in this order, then optionally (Parameters: list). The
// text after the signature is not examined. The target changes only on
// success.
QD_TARGET_READER(DC_MethodSignatureReader, DC_MethodSignature, 50076);

// The canonical signature text without blanks; the Parameters item only
// when there are parameters, written without captions and prompt flags.
// The language version is not written.
QD_VALUE_WRITER(DC_MethodSignatureWriter, DC_MethodSignature);

#endif
