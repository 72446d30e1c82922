// What a method call costs in the type layer: checking a caller's list of
// ten arguments against ten parameter descriptions and building the list the
// function receives, and what handing a value on costs (values are shared;
// a copy is made only where a function gets its own).
#include <benchmark/benchmark.h>

#include <string>

#include "api/ssp/cplusplus/paramspecs.h"
#include "api/ssp/cplusplus/value_scalars.h"

namespace {

constexpr int kParams = 10;

SSP_ParamSpecs tenSpecs() {
    SSP_ParamSpecs specs;
    for (int i = 0; i < kParams; ++i) {
        SSP_ParamSpec spec;
        spec.name(("p" + std::to_string(i)).c_str());
        spec.type(SSP_TypeSpec(i % 2 ? SSP_Type::T_INTEGER : SSP_Type::T_STRING));
        SSP_InOutSpec direction;
        direction.direction = i % 3;
        spec.inout(direction);
        spec.order(kParams - i);
        (void)specs.add(spec).error();
    }
    specs.sort();
    return specs;
}

void BM_CheckInOutTenParameters(benchmark::State& state) {
    const SSP_ParamSpecs specs = tenSpecs();
    for (auto _ : state) {
        SSP_Parameters in, out;
        for (int i = 0; i < kParams; ++i) {
            SSP_ValuePtr value = i % 2 ? SSP_ValuePtr(new SSP_Value_Integer(i))
                                       : SSP_ValuePtr(new SSP_Value_String("text"));
            (void)in.insert(SSP_Variable(("p" + std::to_string(i)).c_str(), value)).error();
        }
        const QD_API_Error error = specs.check(in, out);
        benchmark::DoNotOptimize(error.error());
        if (out.count() != kParams) state.SkipWithError("check(in, out) lost a parameter");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckInOutTenParameters);

void BM_ShareValue(benchmark::State& state) {
    const SSP_ValuePtr value = new SSP_Value_String(RString(std::string(1024, 'x').c_str()));
    for (auto _ : state) {
        SSP_ValuePtr shared = value;
        benchmark::DoNotOptimize(shared.get());
    }
}
BENCHMARK(BM_ShareValue);

void BM_CopyValue(benchmark::State& state) {
    const SSP_ValuePtr value = new SSP_Value_String(RString(std::string(1024, 'x').c_str()));
    for (auto _ : state) {
        SSP_ValuePtr copy = value->copy();
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_CopyValue);

}  // namespace

BENCHMARK_MAIN();
