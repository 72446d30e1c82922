// What a method call through the call context costs: choosing the class,
// looking the method up in a five-level hierarchy (the method found at the
// level given, 0 the instance's own class) and running it, next to running
// the same function directly (the anchor: no look-up, no stacks). And the
// commit of many classes, which should grow linearly with their number.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "api/ssp/cplusplus/builtin_classes.h"
#include "api/ssp/cplusplus/classdef.h"
#include "api/ssp/cplusplus/dc_api_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/dc_ptr.h"
#include "api/ssp/cplusplus/dc_shadow.h"
#include "api/ssp/cplusplus/generated_specs.h"
#include "api/ssp/cplusplus/value_ptr.h"
#include "api/ssp/cplusplus/value_scalars.h"
#include "support/recording_api.h"

namespace {

struct Body : SSP_Function {
    using SSP_Function::SSP_Function;
    ErrorPrivate execute_(DC_API_Private&, SSP_ParametersPtr&) override { return ErrorPrivate(); }
};

DC_MethodPtr method(const std::string& name) {
    SSP_ParamSpecs specs;
    specs.add(dc_thisSpec());
    specs.add(dc_generatedSpec(SSP_TypeSpec(SSP_Type::T_INTEGER), "n", SSP_NecessitySpec::OPTIONAL,
                               SSP_InOutSpec::S_IN));
    return new DC_Method(name.c_str(), DC_AccessSpec::PUBLIC, new Body(dc_builtinDefinition(specs)),
                         SSP_CaptionSpec(), false);
}

// Five classes below Object, 50 methods each; "m49_<level>" lives only at
// its level, level 0 being the most derived class.
DC_ClassDefinitionPtr hierarchy() {
    DC_ClassDefinitionPtr current = DC_ObjectClassDefinition::instance();
    for (int level = 4; level >= 0; --level) {
        DC_ClassDefinitionPtr cls = new DC_ClassDefinition(("L" + std::to_string(level)).c_str());
        cls->add(current);
        for (int i = 0; i < 50; ++i)
            cls->add(method("m" + std::to_string(i) + "_" + std::to_string(level)));
        cls->commit();
        current = cls;
    }
    return current;
}

struct Setting {
    RecordingAPI api;
    SmartPtr<DC_API_Private> context{new DC_API_Private(new QD_APIHolder(&api, false))};
    DC_ClassDefinitionPtr bottom = hierarchy();
    SSP_Value_Ptr instance;
    Setting() {
        DC_PtrPtr pointer = new DC_Ptr(bottom, false);
        pointer->impl(std::unique_ptr<DC_PtrImpl>(new DC_PtrImpl_Shadow(
            bottom->name(), QD_API_Object(), QD_API_Content(), QD_API_Object(), 0)));
        instance = SSP_Value_Ptr(pointer);
    }
};

void BM_CallThroughContext(benchmark::State& state) {
    Setting setting;
    const RString name = ("m49_" + std::to_string(state.range(0))).c_str();
    SSP_ParametersPtr arguments = new SSP_Parameters;
    arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
    const SSP_LanguageProps language(dc_builtin);
    for (auto _ : state) {
        DC_MethodPtr found;
        const ErrorPrivate result =
            setting.context->call(RString(), setting.instance, name, arguments, language, found);
        if (result.error()) state.SkipWithError("call failed");
    }
    state.SetComplexityN(state.range(0) + 1);
}
BENCHMARK(BM_CallThroughContext)->DenseRange(0, 4)->Complexity(benchmark::oN);

// The anchor: the function of the method found at level 4, run directly.
void BM_ExecuteDirect(benchmark::State& state) {
    Setting setting;
    DC_MethodArray found;
    setting.bottom->methodsByName("m49_4", found, true);
    const SSP_FunctionPtr function = found[0]->function();
    SSP_ParametersPtr arguments = new SSP_Parameters;
    arguments->insert(SSP_Variable(dc_qd_this, setting.instance.copy()));
    arguments->insert(SSP_Variable("n", new SSP_Value_Integer(1)));
    for (auto _ : state) {
        if (function->execute(*setting.context, arguments).error()) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_ExecuteDirect);

// N classes below Object with five public members each: commit adds the
// generated constructor, accessors, show and edit to each.
void BM_CommitClasses(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<DC_ClassDefinitionPtr> classes;
        for (int c = 0; c < count; ++c) {
            DC_ClassDefinitionPtr cls = new DC_ClassDefinition(("C" + std::to_string(c)).c_str());
            cls->add(DC_ObjectClassDefinition::instance());
            for (int m = 0; m < 5; ++m) {
                DC_MemberSpec member(SSP_TypeSpec(SSP_Type::T_INTEGER),
                                     ("m" + std::to_string(m)).c_str());
                member.access(DC_AccessSpec::PUBLIC);
                cls->add(member);
            }
            classes.push_back(cls);
        }
        state.ResumeTiming();
        for (const DC_ClassDefinitionPtr& cls : classes)
            if (cls->commit().error()) state.SkipWithError("commit failed");
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_CommitClasses)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
