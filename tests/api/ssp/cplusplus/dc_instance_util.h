#ifndef QD_TESTS_API_SSP_CPLUSPLUS_DC_INSTANCE_UTIL_H
#define QD_TESTS_API_SSP_CPLUSPLUS_DC_INSTANCE_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/classrepository.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/value_objects.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "builtin_util.h"
#include "classmodel_util.h"
#include "support/recording_api.h"
#include "support/recording_store.h"

// Classes the tests make in memory, found by the context after the
// built-in ones.
class MemoryRepository : public DC_ClassRepository {
  public:
    ErrorPrivate findClass(const RString& name, DC_ClassDefinitionPtr& result,
                           DC_ClassRepository*) override {
        auto it = classes.find(name.c_str());
        result = it == classes.end() ? DC_ClassDefinitionPtr() : it->second;
        return ErrorPrivate();
    }
    ErrorPrivate visibleClasses(SortedArray<RString>&) override { return ErrorPrivate(); }
    const char* name() const override { return "Memory Repository"; }

    std::map<std::string, DC_ClassDefinitionPtr> classes;
};

// A function whose body is a lambda over the context and the checked list.
struct LambdaFunction : SSP_Function {
    typedef std::function<ErrorPrivate(DC_API_Private&, SSP_ParametersPtr&)> Body;
    LambdaFunction(const SSP_FunctionDefinitionPtr& definition, Body body)
        : SSP_Function(definition), body_(std::move(body)) {}

  protected:
    ErrorPrivate execute_(DC_API_Private& context, SSP_ParametersPtr& arguments) override {
        return body_(context, arguments);
    }

  private:
    Body body_;
};

inline DC_MethodPtr lambdaMethod(const char* name, const SSP_ParamSpecs& specs,
                                 LambdaFunction::Body body,
                                 int32_t access = DC_AccessSpec::PUBLIC) {
    return new DC_Method(name, access, new LambdaFunction(dc_builtinDefinition(specs), body),
                         SSP_CaptionSpec(), false);
}

inline DC_MemberSpec memberWithDefault(const char* name, int32_t type, const SSP_Value& literal) {
    DC_MemberSpec member = memberOf(name, type);
    member.def(SSP_DefaultSpec(literal));
    return member;
}

inline DC_MemberSpec pointerMember(const char* name, const char* cls = "") {
    DC_MemberSpec member(SSP_TypeSpec(SSP_Type::T_QD_DC_API_POINTER, cls), name);
    member.access(DC_AccessSpec::PUBLIC);
    return member;
}

// The context over a recording stand-in with an object store; classes made
// with makeClass are found by name.
class InstanceTest : public ::testing::Test {
  protected:
    InstanceTest()
        : store(api),
          context(new DC_API_Private(new QD_APIHolder(&api, false))),
          repository(new MemoryRepository) {
        context->classes().add(DC_ClassRepositoryPtr(repository.get()));
    }

    // A committed class below the superclass (Object by default) with the
    // members and methods given.
    DC_ClassDefinitionPtr makeClass(const char* name, const std::vector<DC_MemberSpec>& members,
                                    const DC_ClassDefinitionPtr& super = DC_ClassDefinitionPtr(),
                                    const std::vector<DC_MethodPtr>& methods = {}) {
        DC_ClassDefinitionPtr cls = new DC_ClassDefinition(name);
        cls->add(super.ok() ? super : DC_ObjectClassDefinition::instance());
        for (const DC_MemberSpec& m : members) cls->add(m);
        for (const DC_MethodPtr& m : methods) cls->add(m);
        const ErrorPrivate committed = cls->commit();
        EXPECT_FALSE(committed.error()) << reasonsOf(committed);
        repository->classes[name] = cls;
        return cls;
    }

    // A stored instance of the class: an object in the store read through
    // the context.
    SSP_Value_Ptr stored(const char* cls, const RecordingStore::AttributeList& attributes = {},
                         const std::vector<std::string>& parents = {}) {
        RecordingStore::AttributeList all = {{"QD_DC_InstanceOf", cls}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        const std::string goid =
            store.add(all, parents.empty() ? std::vector<std::string>{store.root()} : parents);
        SSP_Value_Ptr instance;
        const ErrorPrivate read = context->read(goid.c_str(), instance);
        EXPECT_FALSE(read.error()) << reasonsOf(read);
        return instance;
    }

    // A new instance with in-memory storage, as Base's constructor leaves it.
    DC_PtrPtr shadowed(const DC_ClassDefinitionPtr& cls, const std::string& parent = "") {
        DC_PtrPtr pointer = new DC_Ptr(cls, false);
        QD_API_Object object;
        object.insert(QD_API_Attribute("Type", "Document"));
        QD_API_Object parameters;
        if (!parent.empty()) parameters.insert(QD_API_Attribute("Parent", parent.c_str()));
        EXPECT_FALSE(pointer
                         ->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
                             cls->name(), object, QD_API_Content(), parameters, 0)))
                         .error());
        return pointer;
    }

    // Runs the body inside a static method of the class "Runner", as code
    // that needs a running method (destructors, removal) runs.
    ErrorPrivate insideMethod(std::function<ErrorPrivate()> body) {
        if (!runner.ok()) {
            runner = makeClass(
                "Runner", {}, DC_ClassDefinitionPtr(),
                {lambdaMethod("run", specsOf({classSpec()}),
                              [this](DC_API_Private&, SSP_ParametersPtr&) { return running(); })});
        }
        running = std::move(body);
        SSP_ParametersPtr arguments;
        DC_MethodPtr method;
        return context->call("Runner", "run", arguments, SSP_LanguageProps(), method);
    }
    static SSP_ParamSpec classSpec() {
        return param(SSP_Type::T_QD_DC_API_CLASSDEFINITION, "qd_class");
    }

    // Both stacks empty and both flags false: nothing of a call is left.
    void expectIdle() {
        EXPECT_EQ(context->classStackDepth(), 0);
        EXPECT_EQ(context->thisStackDepth(), 0);
        EXPECT_FALSE(context->inConstructor());
        EXPECT_FALSE(context->inStaticMethod());
    }

    // Sets a pointer member through the instance's "qd_set", as scripts and
    // methods set members (removing an old member object runs destructors,
    // which needs a method).
    ErrorPrivate setPointer(const SSP_Value_Ptr& instance, const char* member,
                            const SSP_Value_Ptr& target) {
        SSP_ParametersPtr arguments = new SSP_Parameters;
        arguments->insert(SSP_Variable("name", new SSP_Value_String(member)));
        arguments->insert(SSP_Variable("value", target.copy()));
        DC_MethodPtr method;
        return context->call("", instance, "qd_set", arguments, SSP_LanguageProps(), method);
    }

    std::string integerOf(const DC_PtrPtr& pointer, const char* member) {
        SSP_ValuePtr value;
        const ErrorPrivate got = pointer->get(*context, member, value);
        if (got.error()) return reasonsOf(got);
        return std::to_string(static_cast<const SSP_Value_Integer&>(*value).value());
    }

    RecordingAPI api;
    RecordingStore store;
    DC_ClassDefinitionPtr runner;
    std::function<ErrorPrivate()> running;
    SmartPtr<DC_API_Private> context;
    SmartPtr<MemoryRepository> repository;
};

#endif
