#ifndef QD_API_SSP_CPLUSPLUS_READ_MEMBERSPEC_H
#define QD_API_SSP_CPLUSPLUS_READ_MEMBERSPEC_H

#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/readwrite.h"

// (Access: public|protected|private), the keyword in any case.
class DC_AccessSpecReader : public QDTargetReader<int32_t, 50044> {
  public:
    using QDTargetReader::QDTargetReader;
    ErrorPrivate read(QDParseStream& stream) override;
    // The code of an access keyword; 50044/2 (quote: value) otherwise.
    static ErrorPrivate access(const RString& value, int32_t& out);
};

// One member, the whole text: (Type: ..) directly followed by
// (Name: ..), then access, default, caption and order items in any order,
// each at most once, white space before each and at the end; validated.
QD_TARGET_READER(DC_MemberSpecReader, DC_MemberSpec, 50043);

#endif
