#include "api/ssp/cplusplus/dc_shadow.h"

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_persistent.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_ptr_utils.h"
#include "api/ssp/cplusplus/qd_dc_api.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/verbose.h"

namespace {
enum { kModule = 50053 };
}

DC_PtrImpl_Shadow::DC_PtrImpl_Shadow(const RString& className, const QD_API_Object& object,
                                     const QD_API_Content& content, const QD_API_Object& parameters,
                                     int32_t mode)
    : DC_PtrImpl_ObjectCopy(object), content_(content), parameters_(parameters), mode_(mode) {
    object_.remove(dc_api_QD_DC_InstanceOf);
    object_.insert(QD_API_Attribute(dc_api_QD_DC_InstanceOf, QD_API_String(className)));
}

ErrorPrivate DC_PtrImpl_Shadow::getNonTrivial(DC_API_Private&, const QD_API_String& member,
                                              DC_PtrPtr& out) {
    int index = 0;
    out = pointers_.find(member.impl_(), index) ? pointers_[index].value : DC_PtrPtr();
    return ErrorPrivate();
}

ErrorPrivate DC_PtrImpl_Shadow::setNonTrivial(DC_API_Private&, const RString& member,
                                              const DC_PtrPtr& value) {
    pointers_.remove(member);
    if (value.ok()) pointers_.insert(member, value);
    return ErrorPrivate();
}

// The insert runs as the parent class's "qd_api_insert" through a layer
// over this context, which the layer leaves alone.
ErrorPrivate DC_PtrImpl_Shadow::insert_(DC_API_Private& api) {
    QD_API_insert_In in;
    in.object = object_;
    in.content = content_;
    in.parameters = parameters_;
    in.mode = mode_;
    QD_DC_API layer;
    layer.setPriv(&api, false);
    layer.setRawMode(false);
    const QD_API_insert_Out out = layer.insert(in);
    ErrorPrivate result = out.error.impl_();
    if (result.error()) {
        result.add(ssp_reason(kModule, 2));
        return result;
    }
    QD_API_String goid;
    if (!out.object.value(dc_api_GOid, goid)) {
        result.add(ssp_reason(kModule, 5));
        return result;
    }
    inserted_ = out.object;
    created_ = true;
    return result;
}

ErrorPrivate DC_PtrImpl_Shadow::flush(DC_API_Private& api, std::unique_ptr<DC_PtrImpl>& successor) {
    QD_VERBOSE_LINE("DC_PtrImpl_Shadow::flush()");
    ErrorPrivate result;
    for (int i = 0; i < pointers_.count(); ++i) {
        result.add(pointers_[i].value->flush(api));
        if (result.error()) {
            result.add(ssp_reason(kModule, 1, pointers_[i].key));
            return result;
        }
    }
    successor.reset();
    if (!created_) {
        result.add(insert_(api));
        if (result.error()) return result;
    }
    QD_API_String goid;
    inserted_.value(dc_api_GOid, goid);
    successor.reset(new DC_PtrImpl_Persistent(inserted_));
    for (int i = 0; i < pointers_.count(); ++i) {
        result.add(successor->setNonTrivial(api, pointers_[i].key, pointers_[i].value));
        if (result.error()) {
            result.add(ssp_reason(kModule, 3, pointers_[i].key, goid.impl_()));
            return result;
        }
    }
    return result;
}
