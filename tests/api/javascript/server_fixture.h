#ifndef QD_TESTS_API_JAVASCRIPT_SERVER_FIXTURE_H
#define QD_TESTS_API_JAVASCRIPT_SERVER_FIXTURE_H

// A server script object `s` over the recording stand-in, with the value
// objects `o` (Title T) and `p` (Hint H) defined, and the helpers that show
// what the stand-in received.

#include <gtest/gtest.h>

#include <string>

#include "api/javascript/qdjsserver.h"
#include "support/recording_api.h"
#include "valueclass_fixture.h"

namespace qdtest {

inline std::string bytes(const QD_API_String& s) {
    return std::string(s.string(), s.length());
}

inline std::string joined(const QD_API_StringArray& strings) {
    std::string out;
    for (int i = 0; i < strings.count(); ++i) {
        QD_API_String s;
        strings.string(i, s);
        out += (i ? "," : "") + bytes(s);
    }
    return out;
}

inline std::string valueOf(const QD_API_Object& object, const char* key) {
    QD_API_String value;
    return object.value(QD_API_String(key), value) ? bytes(value) : "<none>";
}

class ServerTest : public ValueClassTest {
  protected:
    void SetUp() override {
        ValueClassTest::SetUp();
        holder = new QD_APIHolder(&api, false);
        JS::RootedObject server(cx, QDJS_Server::newServerObject(cx, holder, false));
        ASSERT_NE(server, nullptr);
        JS::RootedValue value(cx, JS::ObjectValue(*server));
        ASSERT_TRUE(JS_SetProperty(cx, *global, "s", value));
        ASSERT_TRUE(
            run("var o = new QD_API_Object(); o.Title = 'T';"
                "var p = new QD_API_Object(); p.Hint = 'H';"));
    }
    void TearDown() override {
        stopEngine();  // the server object's reference goes first
        holder = nullptr;
    }

    RecordingAPI api;
    QD_APIHolderPtr holder;
};

}  // namespace qdtest

#endif
