#ifndef QD_API_SSP_CPLUSPLUS_READ_VALUESPECS_H
#define QD_API_SSP_CPLUSPLUS_READ_VALUESPECS_H

#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/rangespec.h"
#include "api/ssp/cplusplus/readwrite.h"
#include "api/ssp/cplusplus/typespec.h"
#include "common/utils/array.h"

// Readers of the items that carry values or captions: captions, defaults,
// enumerations and ranges. Values are read with the type of the parameter
// or member they belong to, in string form 0.

// One caption item, (code: "text"); the code must be a known language.
class SSP_CaptionReader : public QDReaderBase {
  public:
    enum { kModule = 50027 };
    explicit SSP_CaptionReader(SSP_Caption& out) : out_(out) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_Caption& out_;
};

// Zero or more caption items, each after optional white space; stops
// before the first byte that is not "(".
class SSP_CaptionListReader : public QDReaderBase {
  public:
    explicit SSP_CaptionListReader(Array<SSP_Caption>& captions) : captions_(captions) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    Array<SSP_Caption>& captions_;
};

// (Caption: items); the captions are added to the target.
class SSP_CaptionSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50028 };
    explicit SSP_CaptionSpecReader(SSP_CaptionSpec& captions) : captions_(captions) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_CaptionSpec& captions_;
};

// The value part of a default: %%member%% (a data member of the instance),
// @@attribute@@ (one of its system attributes) or a literal value.
// Exactly one output is set on success.
class SSP_DefaultValueReader : public QDReaderBase {
  public:
    enum { kModule = 50079 };
    SSP_DefaultValueReader(SSP_ValuePtr& value, const SSP_TypeSpec& type, RString& memberName,
                           RString& systemName, int stringForm)
        : value_(value),
          type_(type.type(), type.className()),
          memberName_(memberName),
          systemName_(systemName),
          stringForm_(stringForm) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    ErrorPrivate readFillName_(QDParseStream& stream, char marker, RString& name);

    SSP_ValuePtr& value_;
    SSP_TypeSpec type_;
    RString& memberName_;
    RString& systemName_;
    int stringForm_;
};

// (Default: value part); the target is assigned only after the whole item.
class SSP_DefaultSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50019 };
    SSP_DefaultSpecReader(SSP_DefaultSpec& target, const SSP_TypeSpec& type)
        : target_(target), type_(type.type(), type.className()) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_DefaultSpec& target_;
    SSP_TypeSpec type_;
};

// One enumeration entry: "(" value [captions] ")".
class SSP_NamedValueReader : public QDReaderBase {
  public:
    enum { kModule = 50031 };
    SSP_NamedValueReader(SSP_NamedValue& target, const SSP_TypeSpec& type)
        : target_(target), type_(type.type(), type.className()) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_NamedValue& target_;
    SSP_TypeSpec type_;
};

// Zero or more enumeration items, each after optional white space.
class SSP_NamedValueListReader : public QDReaderBase {
  public:
    SSP_NamedValueListReader(Array<SSP_NamedValue>& list, const SSP_TypeSpec& type)
        : list_(list), type_(type.type(), type.className()) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    Array<SSP_NamedValue>& list_;
    SSP_TypeSpec type_;
};

// (Values: items), added to the target in text order; the target's type
// must be defined.
class SSP_EnumSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50030 };
    explicit SSP_EnumSpecReader(SSP_EnumSpec& target);
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_EnumSpec& target_;
};

// The value part of a range: lower bound or "maxneg", "-", upper bound or
// "maxpos" (keywords in any case); an open bound is delivered as nil.
class SSP_RangeReader : public QDReaderBase {
  public:
    enum { kModule = 50056 };
    SSP_RangeReader(SSP_ValuePtr& lower, SSP_ValuePtr& upper, const SSP_TypeSpec& type)
        : type_(type.type(), type.className()), lower_(lower), upper_(upper) {}
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    ErrorPrivate readBound_(QDParseStream& stream, const RString& keyword, int reason,
                            SSP_ValuePtr& bound);

    SSP_TypeSpec type_;
    SSP_ValuePtr& lower_;
    SSP_ValuePtr& upper_;
};

// (Range: bounds), set on the target and validated; the target's type must
// be defined.
class SSP_RangeSpecReader : public QDReaderBase {
  public:
    enum { kModule = 50055 };
    explicit SSP_RangeSpecReader(SSP_RangeSpec& target);
    ErrorPrivate read(QDParseStream& stream) override;

  private:
    SSP_RangeSpec& target_;
};

#endif
