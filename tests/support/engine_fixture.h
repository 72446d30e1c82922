#ifndef QD_TESTS_SUPPORT_ENGINE_FIXTURE_H
#define QD_TESTS_SUPPORT_ENGINE_FIXTURE_H

// The script engine of a test: a context, a global object with the standard
// classes, a reporter that records every report instead of printing it, and
// helpers that compile and run script text on the global.
//
//   class MyTest : public qdtest::EngineFixture {};
//   TEST_F(MyTest, Adds) { EXPECT_EQ(evalBytes("1 + 1"), "2"); }

#include <gtest/gtest.h>
#include <jsapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/engine/jsvalues.h"

namespace qdtest {

// One report as the reporter received it, with the running script's place
// at that moment (none when the report comes after the script ended).
struct EngineReport {
    std::string message;
    jse::ErrorReport report;
    bool callerFound = false;
    std::string callerFile;
    unsigned callerLine = 0;
};

class EngineFixture : public ::testing::Test {
  protected:
    static constexpr uint32_t DEFAULT_HEAP_BYTES = 16 * 1024 * 1024;

    void SetUp() override { startEngine(DEFAULT_HEAP_BYTES); }
    void TearDown() override { stopEngine(); }

    void startEngine(uint32_t heapBytes) {
        reports.clear();
        cx = jse::newContext(heapBytes);
        ASSERT_NE(cx, nullptr);
        jse::setErrorReporter(cx, record);
        global = new JS::PersistentRootedObject(cx, jse::newGlobalObject(cx, nullptr));
        result = new JS::PersistentRootedValue(cx);
        ASSERT_TRUE(*global);
        ASSERT_TRUE(jse::initStandardClasses(cx, *global));
    }

    void stopEngine() {
        delete result;
        result = nullptr;
        delete global;
        global = nullptr;
        jse::destroyContext(cx);
        cx = nullptr;
    }

    // Compiles and runs text on the global; its value lands in `*result`. A
    // compile error is reported as the program reports it, so every failure
    // leaves its reports in `reports`.
    bool run(const std::string& text, const char* filename = "t.js") {
        JS::RootedScript script(cx, jse::compileScript(cx, text.data(), text.size(), filename, 1));
        if (!script) {
            jse::reportPendingException(cx);
            return false;
        }
        JS::RootedValue value(cx);
        bool ok = jse::executeScript(cx, script, &value);
        result->set(value);
        return ok;
    }

    // The string form of the last result.
    std::string resultBytes() {
        JS::RootedValue value(cx, *result);
        std::string bytes;
        EXPECT_TRUE(jse::valueToBytes(cx, value, bytes));
        return bytes;
    }

    // An expression that must run: its string form, or the object it gives.
    std::string evalBytes(const std::string& expression) {
        EXPECT_TRUE(run(expression)) << expression << ": " << reportTexts();
        return resultBytes();
    }
    JSObject* evalObject(const std::string& expression) {
        EXPECT_TRUE(run(expression)) << expression << ": " << reportTexts();
        return result->isObject() ? &result->toObject() : nullptr;
    }

    // The messages of the recorded reports, one a line.
    std::string reportTexts() const {
        std::string texts;
        for (const EngineReport& r : reports) texts += r.message + "\n";
        return texts;
    }

    // Script text that must fail with exactly one report, of this message.
    void expectOneReport(const std::string& text, const std::string& message) {
        reports.clear();
        EXPECT_FALSE(run(text)) << text;
        ASSERT_EQ(reports.size(), 1u) << text << ": " << reportTexts();
        EXPECT_EQ(reports[0].message, message) << text;
    }

    JSContext* cx = nullptr;
    JS::PersistentRootedObject* global = nullptr;
    JS::PersistentRootedValue* result = nullptr;
    std::vector<EngineReport>& reports = recorded();

  private:
    // The engine allows one context per thread, so one list serves.
    static std::vector<EngineReport>& recorded() {
        static std::vector<EngineReport> list;
        return list;
    }

    static void record(JSContext* cx, const char* message, const jse::ErrorReport* report) {
        EngineReport r;
        r.message = message;
        r.report = *report;
        r.callerFound = jse::scriptedCaller(cx, r.callerFile, r.callerLine);
        recorded().push_back(r);
    }
};

}  // namespace qdtest

#endif
