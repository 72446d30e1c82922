#ifndef QD_API_SSP_CPLUSPLUS_READ_MEMBERSPEC_H
#define QD_API_SSP_CPLUSPLUS_READ_MEMBERSPEC_H

#include "api/ssp/cplusplus/memberspec.h"
#include "api/ssp/cplusplus/readwrite.h"

// (Access: public|protected|private), the keyword in any case.
class DC_AccessSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50044 };
    explicit DC_AccessSpecReader(int32_t& out) : out_(out) {}
    ErrorPrivate read(QDParseStream& stream) override;
    // The code of an access keyword; 50044/2 (quote: value) otherwise.
    static ErrorPrivate access(const RString& value, int32_t& out);

  private:
    int32_t& out_;
};

// One member, the whole text: (Type: ..) directly followed by
// (Name: ..), then access, default, caption and order items in any order,
// each at most once, white space before each and at the end; validated.
class DC_MemberSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50043 };
    explicit DC_MemberSpecReader(DC_MemberSpec& out) : out_(out) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    DC_MemberSpec& out_;
};

#endif
