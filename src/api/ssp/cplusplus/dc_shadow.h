#ifndef QD_API_SSP_CPLUSPLUS_DC_SHADOW_H
#define QD_API_SSP_CPLUSPLUS_DC_SHADOW_H

#include <cstdint>

#include "api/cplusplus/public/qd_api_content.h"
#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "common/utils/sortedmap.h"

// The storage of an instance under construction: everything the server
// object will be made of, in memory. Its flush creates the object through
// the class's "qd_api_insert" (so the class decides how and where) and
// hands back the persistent storage of the created object, to which it
// attaches the pointer members.
//
// A flush that created the object remembers it: a flush tried again after
// a later step failed does not insert a second object.
//
// Reasons of module 50053: 1 flushing the instance a pointer member refers
// to failed (quote: the member), 2 the insert failed, 3 attaching a pointer
// member to the created object failed (quote: the member, file: the
// created object's "GOid"), 5 the created object has no "GOid".
class DC_PtrImpl_Shadow : public DC_PtrImpl_ObjectCopy {
  public:
    // The object gets "QD_DC_InstanceOf" with the class name as its only value.
    DC_PtrImpl_Shadow(const RString& className, const QD_API_Object& object,
                      const QD_API_Content& content, const QD_API_Object& parameters, int32_t mode);

    DC_PTRIMPL_OPERATIONS(, override)
    // The object to be inserted, or once inserted the created one.
    const QD_API_Object& object() const override { return created_ ? inserted_ : object_; }
    const char* className() const override { return "DC_PtrImpl_Shadow"; }

    const QD_API_Content& content() const { return content_; }
    const QD_API_Object& parameters() const { return parameters_; }
    int32_t mode() const { return mode_; }

  protected:
    // The changes wait for the insert.
    ErrorPrivate changed_(DC_API_Private&) override { return ErrorPrivate(); }

  private:
    ErrorPrivate insert_(DC_API_Private& api);

    QD_API_Content content_;
    QD_API_Object parameters_;
    int32_t mode_;
    SortedMap<RString, DC_PtrPtr> pointers_;
    bool created_ = false;
    QD_API_Object inserted_;
};

#endif
