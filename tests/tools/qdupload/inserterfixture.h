#ifndef QD_TESTS_TOOLS_QDUPLOAD_INSERTERFIXTURE_H
#define QD_TESTS_TOOLS_QDUPLOAD_INSERTERFIXTURE_H

// What the tests of qdupload's inserters and passes share: the recording
// stand-in for the client API, objects written as record texts, and the
// reasons of an error as "source:code" words.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/cplusplus/public/qd_api.h"
#include "support/recording_api.h"
#include "tools/qdupload/apiconvert.h"

class InserterTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool initialised = false;
        if (initialised) return;
        initialised = true;
        QD_API_init_In in;
        in.programPath = "/nonexistent/qdupload";
        QD_API::init(in);
    }

    static QD_API_Object object(const char* record) { return apiObject(Attributes::parse(record)); }
    static std::string record(const QD_API_Object& object) {
        return objectAttributes(object).toRecord().c_str();
    }
    // "source:code" of every reason, joined by blanks; quote or file after
    // "=" when given.
    static std::string reasons(const QD_API_Error& error) {
        std::string text;
        for (int i = 0; i < error.count(); ++i) {
            QD_API_Reason reason;
            error.reason(i, reason);
            if (!text.empty()) text += " ";
            text += std::to_string(reason.source()) + ":" + std::to_string(reason.code());
            const std::string quote = reason.quote().string(), file = reason.file().string();
            if (!quote.empty()) text += "=" + quote;
            if (!file.empty()) text += "@" + file;
        }
        return text;
    }

    // The next object() call finds an object with this record.
    void found(const char* record) {
        QD_API_object_Out out;
        out.object = object(record);
        api.respond<QD_API_Operation::object>(out);
    }
    void user(const char* name) {
        QD_API_user_Out out;
        out.object = object((std::string("UName=") + name + "\n").c_str());
        api.respondAlways<QD_API_Operation::user>(out);
    }
    static QD_API_Error notFound(const char* name) { return RecordingAPI::reason(1, 8, name); }
    // Every object() call not otherwise answered finds the record held under
    // its identifier, or nothing.
    void holds(const std::map<std::string, std::string>& records) {
        api.handle<QD_API_Operation::object>([records](const QD_API_object_In& in) {
            QD_API_object_Out out;
            auto it = records.find(in.objectIdentifier.string());
            if (it == records.end())
                out.error = notFound(in.objectIdentifier.string());
            else
                out.object = object(it->second.c_str());
            return out;
        });
    }

    RecordingAPI api;
};

#endif
