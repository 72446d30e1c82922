#ifndef QD_TESTS_TOOLS_UPLOAD_STORECLIENT_H
#define QD_TESTS_TOOLS_UPLOAD_STORECLIENT_H

// Reading back what an upload stored: a client of the loopback test server
// over the protocol the upload spoke, and a document's bytes.

#include <memory>
#include <string>

#include "api/cplusplus/odcsp/apiodcsp.h"
#include "api/qdtp/apiqdtp.h"

namespace storeclient {

// What contentOf gives for a name the store holds no content for, and
// valuesOf for a name that finds no object.
constexpr char kNoContent[] = "<no content>";
constexpr char kNoObject[] = "<no object>";

inline std::unique_ptr<QD_API> connect(bool qdtp, int port) {
    if (qdtp) return std::unique_ptr<QD_API>(new QD_API_QDTP("127.0.0.1", port));
    return std::unique_ptr<QD_API>(new QD_API_ODCSP("127.0.0.1", port));
}

// The bytes the store holds for a document; kNoContent when it holds none,
// and a text that says so when the content breaks off.
inline std::string contentOf(QD_API& api, const std::string& name) {
    QD_API_content_In in;
    in.objectIdentifier = name.c_str();
    QD_API_content_Out out = api.content(in);
    if (out.error.error()) return kNoContent;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const int n = out.content.read(buffer, int(sizeof buffer));
        if (n < 0) return "<content failed after " + std::to_string(bytes.size()) + " bytes>";
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

// The values of one attribute of an object, one a line; empty when it has
// no such attribute.
inline std::string attributeLines(const QD_API_Object& object, const char* key) {
    QD_API_Attribute attribute;
    if (!object.attribute(QD_API_String(key), attribute)) return "";
    std::string lines;
    const QD_API_StringArray values = attribute.values();
    for (int i = 0; i < values.count(); ++i) {
        QD_API_String value;
        if (values.string(i, value))
            lines += std::string(value.string(), size_t(value.length())) + "\n";
    }
    return lines;
}

// The values of one attribute of the object a name finds, one a line;
// empty when the object has no such attribute.
inline std::string valuesOf(QD_API& api, const std::string& name, const char* key) {
    QD_API_object_In in;
    in.objectIdentifier = name.c_str();
    const QD_API_object_Out out = api.object(in);
    if (out.error.error()) return kNoObject;
    return attributeLines(out.object, key);
}

// The names of the one folder that holds the object a name finds, one a
// line; "(not one parent)" when it has none or several.
inline std::string parentNamesOf(QD_API& api, const std::string& name) {
    QD_API_parents_In in;
    in.objectIdentifier = name.c_str();
    const QD_API_parents_Out out = api.parents(in);
    QD_API_Object parent;
    if (out.error.error() || out.objects.count() != 1 || !out.objects.object(0, parent))
        return "(not one parent)";
    return attributeLines(parent, "Name");
}

}  // namespace storeclient

#endif
