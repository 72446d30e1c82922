#ifndef QD_API_SSP_CPLUSPLUS_QD_DC_API_SPECS_H
#define QD_API_SSP_CPLUSPLUS_QD_DC_API_SPECS_H

#include "api/cplusplus/public/qd_api_error.h"
#include "api/cplusplus/public/qd_api_string.h"
#include "api/ssp/cplusplus/captionspec.h"
#include "api/ssp/cplusplus/defaultspec.h"
#include "api/ssp/cplusplus/enumspec.h"
#include "api/ssp/cplusplus/qd_dc_api_handle.h"
#include "api/ssp/cplusplus/qd_dc_api_value.h"
#include "api/ssp/cplusplus/rangespec.h"

// Read-only public views of the parts of a parameter or member description:
// captions, allowed values, default and range. Each owns a private copy of
// its spec, so nothing read through it changes a class definition; values
// handed out are fresh copies.

// One caption: a two-letter language code and a text.
class QD_DC_API_CaptionElement : public QD_DC_API_Handle<SSP_Caption> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_API_String language() const;
    QD_API_String text() const;
};

// Captions in the order of their language codes, one per language.
class QD_DC_API_CaptionSpec : public QD_DC_API_ListHandle<SSP_CaptionSpec> {
  public:
    using QD_DC_API_ListHandle::QD_DC_API_ListHandle;

    // False, out unchanged, outside 0..count()-1.
    bool element(int index, QD_DC_API_CaptionElement& out) const;
    // By language code; the legacy codes ("ge", "jp", "sp", "kr") find the
    // captions of their languages, a code naming no language finds nothing.
    bool contains(const QD_API_String& language) const;
    bool element(const QD_API_String& language, QD_DC_API_CaptionElement& out) const;
};

// One allowed value and its captions.
class QD_DC_API_NamedValue {
  public:
    QD_DC_API_NamedValue() = default;
    QD_DC_API_NamedValue(const SSP_ValuePtr& value, const SSP_CaptionSpec& captions)
        : value_(value), captions_(captions) {}

    // A fresh copy of the value; an undefined value when there is none (a
    // named value no enumeration has filled).
    QD_DC_API_Value value() const;
    QD_DC_API_CaptionSpec captionspec() const { return QD_DC_API_CaptionSpec(captions_); }

  private:
    SSP_ValuePtr value_;
    SSP_CaptionSpec captions_;
};

// The allowed values of a parameter or member, in the order they were added.
class QD_DC_API_EnumSpec : public QD_DC_API_ListHandle<SSP_EnumSpec> {
  public:
    using QD_DC_API_ListHandle::QD_DC_API_ListHandle;

    QD_DC_API_Type type() const { return type2type(model_.type()); }
    // False, out unchanged, outside 0..count()-1.
    bool element(int index, QD_DC_API_NamedValue& out) const;
    // Whether one allowed value equals value; isElement is written only
    // when the comparison succeeds. An empty or undefined value equals no
    // allowed value.
    QD_API_Error element(const QD_DC_API_Value& value, bool& isElement) const;
    bool defined() const { return count() != 0; }
};

// A literal default, or one filled from the instance, or none.
class QD_DC_API_DefaultSpec : public QD_DC_API_Handle<SSP_DefaultSpec> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    // Only a literal default counts as defined.
    bool defined() const { return model_.hasLiteral(); }
    // A fresh copy of the literal; an undefined value when there is none.
    QD_DC_API_Value value() const;
};

// Inclusive bounds; an absent bound leaves that side open.
class QD_DC_API_RangeSpec : public QD_DC_API_Handle<SSP_RangeSpec> {
  public:
    using QD_DC_API_Handle::QD_DC_API_Handle;

    QD_DC_API_Type type() const { return type2type(model_.type()); }
    // Fresh copies; an undefined value for an open side.
    QD_DC_API_Value lower() const;
    QD_DC_API_Value upper() const;
    bool defined() const { return model_.hasBound(); }
};

// A fresh copy of the value, or a new undefined value for nil.
QD_DC_API_Value dc_copyOrUndefined(const SSP_ValuePtr& value);

#endif
