#ifndef QD_API_SSP_CPLUSPLUS_DC_CALL_FRAME_H
#define QD_API_SSP_CPLUSPLUS_DC_CALL_FRAME_H

#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/params.h"

// What one call adds to the context: classes and instances pushed and the
// two flags changed. The destructor pops and restores all of it, so every
// way out of an operation leaves the context as it found it.
class DC_CallFrame {
  public:
    explicit DC_CallFrame(DC_API_Private& context)
        : context_(context), inConstructor_(context.inConstructor_), static_(context.static_) {}
    ~DC_CallFrame();
    DC_CallFrame(const DC_CallFrame&) = delete;
    DC_CallFrame& operator=(const DC_CallFrame&) = delete;

    void pushClass(const DC_ClassDefinitionPtr& cls);
    // A this-entry holding a copy of the instance value.
    void pushThis(const SSP_Value& instance);
    void inConstructor(bool value) { context_.inConstructor_ = value; }
    void staticMethod(bool value) { context_.static_ = value; }

  private:
    DC_API_Private& context_;
    bool inConstructor_;
    bool static_;
    int classes_ = 0;
    int instances_ = 0;
};

// Keeps the caller's "qd_this" and "qd_class" entries (or their absence)
// and puts them back when the call ends, taking out what the call put in.
class DC_SubjectRestore {
  public:
    explicit DC_SubjectRestore(const SSP_ParametersPtr& list);
    ~DC_SubjectRestore();
    DC_SubjectRestore(const DC_SubjectRestore&) = delete;
    DC_SubjectRestore& operator=(const DC_SubjectRestore&) = delete;

  private:
    SSP_ParametersPtr list_;
    SSP_Variable this_;
    SSP_Variable class_;
    bool hadThis_ = false;
    bool hadClass_ = false;
};

#endif
