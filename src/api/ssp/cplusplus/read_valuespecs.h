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
QD_TARGET_READER(SSP_CaptionReader, SSP_Caption, 50027);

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
QD_TARGET_READER(SSP_CaptionSpecReader, SSP_CaptionSpec, 50028);

// The caption items of a whole text (an attribute's value), added to
// captions; a text that does not read fails with module/reason (quote: the
// text) after the list reader's reasons.
ErrorPrivate ssp_readCaptionText(const RString& text, int module, int reason,
                                 SSP_CaptionSpec& captions);

// A reader of a target whose values are read with the given type.
template <class Target, int Module>
class SSP_TypedReader : public QDTargetReader<Target, Module> {
  public:
    SSP_TypedReader(Target& target, const SSP_TypeSpec& type)
        : QDTargetReader<Target, Module>(target), type_(type.type(), type.className()) {}

  protected:
    SSP_TypeSpec type_;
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
class SSP_DefaultSpecReader : public SSP_TypedReader<SSP_DefaultSpec, 50019> {
  public:
    using SSP_TypedReader::SSP_TypedReader;
    ErrorPrivate read(QDParseStream& stream) override;
};

// One enumeration entry: "(" value [captions] ")".
class SSP_NamedValueReader : public SSP_TypedReader<SSP_NamedValue, 50031> {
  public:
    using SSP_TypedReader::SSP_TypedReader;
    ErrorPrivate read(QDParseStream& stream) override;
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
class SSP_EnumSpecReader : public QDTargetReader<SSP_EnumSpec, 50030> {
  public:
    explicit SSP_EnumSpecReader(SSP_EnumSpec& target);
    ErrorPrivate read(QDParseStream& stream) override;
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
class SSP_RangeSpecReader : public QDTargetReader<SSP_RangeSpec, 50055> {
  public:
    explicit SSP_RangeSpecReader(SSP_RangeSpec& target);
    ErrorPrivate read(QDParseStream& stream) override;
};

#endif
