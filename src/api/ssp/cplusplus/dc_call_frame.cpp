#include "api/ssp/cplusplus/dc_call_frame.h"

#include "api/ssp/cplusplus/dc_names.h"

DC_CallFrame::~DC_CallFrame() {
    for (; instances_ > 0; --instances_) context_.popThis_();
    for (; classes_ > 0; --classes_)
        context_.classStack_.removeAt(context_.classStack_.count() - 1);
    context_.inConstructor_ = inConstructor_;
    context_.static_ = static_;
}

void DC_CallFrame::pushClass(const DC_ClassDefinitionPtr& cls) {
    context_.classStack_.append(cls);
    ++classes_;
}

void DC_CallFrame::pushThis(const SSP_Value& instance) {
    context_.pushThis_(instance);
    ++instances_;
}

DC_SubjectRestore::DC_SubjectRestore(const SSP_ParametersPtr& list) : list_(list) {
    hadThis_ = !list_->get(dc_qd_this, this_).error();
    hadClass_ = !list_->get(dc_qd_class, class_).error();
}

DC_SubjectRestore::~DC_SubjectRestore() {
    if (list_->contains(dc_qd_this)) list_->remove(dc_qd_this);
    if (list_->contains(dc_qd_class)) list_->remove(dc_qd_class);
    if (hadThis_) list_->insert(this_);
    if (hadClass_) list_->insert(class_);
}
