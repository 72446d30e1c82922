#ifndef QD_TESTS_TOOLS_UPLOAD_ENDSTORE_H
#define QD_TESTS_TOOLS_UPLOAD_ENDSTORE_H

// The tree of the ends matrix and what the store holds of it, read back
// through the client API as text, so that two stores compare as maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/upload/interruptedrun.h"
#include "tools/upload/storeclient.h"

namespace endsmatrix {

// The tree: the stop tests' tree (a page of many links among small pages,
// documents and a collection) and a document large enough that its content
// takes many writes after its insertion.

constexpr size_t kLargeBytes = 300000;

inline std::vector<std::string> treeNames() {
    std::vector<std::string> names;
    for (const auto& object : interrupttest::treeObjects()) names.push_back(object.name);
    names.push_back("large.txt");
    return names;
}

// Lines of text of a known pattern, so that a document cut short or shifted
// never reads the same.
inline std::string largeText() {
    std::string text;
    for (size_t line = 0; text.size() < kLargeBytes; ++line)
        text += "line " + std::to_string(line) + " of the large document\n";
    text.resize(kLargeBytes - 1);
    return text + "\n";
}

inline void writeTree(const std::string& folder, bool tar) {
    const std::string www = folder + "/www";
    interrupttest::writeTree(www);
    std::ofstream(www + "/large.txt", std::ios::binary) << largeText();
    if (tar) {
        const std::string command = "cd '" + www + "' && tar -cf ../www.tar .";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------------------
// The store read back

// What one object is on the server, as text: "missing", or its type with,
// for a page, its anchors (each by the attributes that say where it points)
// and its content, for a document its content.
using Store = std::map<std::string, std::string>;

inline std::string attributeValue(const QD_API_Object& object, const char* key) {
    QD_API_String value;
    return object.value(key, value) ? std::string(value.string(), value.length()) : "";
}

// A document's bytes, shortened for the message of a failure: its size and,
// when it is large, its start and end.
inline std::string bytesText(const std::string& bytes) {
    if (bytes.size() <= 200) return bytes;
    return std::to_string(bytes.size()) + " bytes: " + bytes.substr(0, 60) + "..." +
           bytes.substr(bytes.size() - 60);
}

inline std::string anchorsText(QD_API& api, const std::string& name) {
    QD_API_srcAnchors_In in;
    in.objectIdentifier = name.c_str();
    const QD_API_srcAnchors_Out out = api.srcAnchors(in);
    if (out.error.error()) return "<no anchors>";
    std::vector<std::string> anchors;
    for (int i = 0; i < out.objects.count(); ++i) {
        QD_API_Object anchor;
        out.objects.object(i, anchor);
        anchors.push_back(attributeValue(anchor, "Position") + " -> " +
                          attributeValue(anchor, "Hint"));
    }
    std::sort(anchors.begin(), anchors.end());
    std::string text = std::to_string(anchors.size()) + " anchors";
    for (const std::string& one : anchors) text += "\n  " + one;
    return text;
}

inline Store readStore(bool qdtp, int port) {
    const std::unique_ptr<QD_API> api = storeclient::connect(qdtp, port);
    Store store;
    for (const std::string& name : treeNames()) {
        QD_API_object_In find;
        find.objectIdentifier = name.c_str();
        const QD_API_object_Out found = api->object(find);
        if (found.error.error()) {
            store[name] = "missing";
            continue;
        }
        const std::string type = attributeValue(found.object, "DocumentType");
        std::string text = type;
        if (type == "collection") {
            store[name] = text;
            continue;
        }
        // Over QDTP the server makes a page's anchors itself, which the test
        // server does not: there a page is its content.
        if (!qdtp && name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0)
            text += ", " + anchorsText(*api, name);
        store[name] = text + ", content " + bytesText(storeclient::contentOf(*api, name));
    }
    return store;
}

}  // namespace endsmatrix

#endif
