#ifndef QD_TESTS_API_JAVASCRIPT_VALUECLASS_FIXTURE_H
#define QD_TESTS_API_JAVASCRIPT_VALUECLASS_FIXTURE_H

// The engine fixture with the script classes every global gets, and the
// message of what a script text throws.

#include <string>

#include "api/javascript/qdjsregistry.h"
#include "support/engine_fixture.h"

namespace qdtest {

class ValueClassTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        const char* failed = nullptr;
        ASSERT_TRUE(QDJS_Registry::install(cx, *global, QDJS_Registry::EVERY_GLOBAL, failed))
            << failed;
    }

    // The message of the exception the statements throw, "no error" when
    // they throw none.
    std::string thrown(const std::string& statements) {
        return evalBytes("(function () { try { " + statements +
                         "; } catch (e) { return String(e.message); } return 'no error'; })()");
    }
};

}  // namespace qdtest

#endif
