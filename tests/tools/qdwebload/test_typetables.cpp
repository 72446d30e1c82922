// qdwebload's type and MIME tables are qdupload's: every extension has the
// type and the MIME type a web server gives the file, whichever of the two
// programs stores it.
#include <gtest/gtest.h>

#include <string>

#include "tools/qdwebload/loadwww.h"
#include "tools/upload/tooloptions.h"

namespace {

std::string mimeTypesOf(const Attributes& table, const char* extension) {
    const AttributeEntry* entry = table.get(extension);
    if (!entry) return "none";
    std::string text;
    for (int i = 0; i < entry->count(); ++i)
        text += std::string(i ? "," : "") + entry->value(i).c_str();
    return text;
}

std::string typeOf(const Attributes& table, const char* extension) {
    for (int i = 0; i < table.count(); ++i)
        if (table.entry(i).values().contains(extension)) return table.entry(i).name().c_str();
    return "none";
}

TEST(WebloadTypeTables, AreTheSharedTables) {
    LoadWWW load(nullptr, "/nonexistent/qdwebload", nullptr);
    int rows = 0;
    for (const ToolMimeType& row : toolMimeTypes()) {
        ++rows;
        const AttributeEntry* entry = load.mimeTable().get(row.extension);
        ASSERT_NE(entry, nullptr) << row.extension;
        EXPECT_TRUE(entry->values().contains(row.mimeType)) << row.extension;
    }
    // "pot" is listed three times under two types.
    EXPECT_EQ(rows, 158);
    EXPECT_EQ(load.mimeTable().count(), 156);
    int typed = 0;
    for (const ToolTypeExtension& pair : toolTypeExtensions()) {
        EXPECT_EQ(typeOf(load.typeTable(), pair.extension.c_str()), pair.type.c_str())
            << pair.extension;
        ++typed;
    }
    EXPECT_EQ(typed, 119);
}

// The rows that qdwebload gave otherwise than a web server, or not at all:
// what a manual's tree holds beside its pages.
TEST(WebloadTypeTables, TypeAManualsFilesAsAWebServerDoes) {
    const struct {
        const char* extension;
        const char* type;
        const char* mime;
    } rows[] = {
        {"xml", "Generic", "text/xml"},
        {"gz", "Generic", "application/gzip"},
        {"avi", "Generic", "video/x-msvideo"},
        {"sh", "Generic", "application/x-sh"},
        {"z", "Generic", "application/x-compress"},
        {"svg", "Image", "image/svg+xml"},
        {"webp", "Image", "image/webp"},
        {"ico", "Image", "image/vnd.microsoft.icon"},
        {"json", "Generic", "application/json"},
        {"mjs", "Generic", "text/javascript"},
        {"woff", "Generic", "font/woff"},
        {"woff2", "Generic", "font/woff2"},
        {"ttf", "Generic", "font/ttf"},
        {"otf", "Generic", "font/otf"},
        {"eot", "Generic", "application/vnd.ms-fontobject"},
        {"py", "Generic", "text/x-python"},
        {"md", "Generic", "text/markdown"},
        {"csv", "Generic", "text/csv"},
        {"tsv", "Generic", "text/tab-separated-values"},
        {"etx", "Generic", "text/x-setext"},
        {"txt", "text", "text/plain"},
        {"html", "Html", "text/html"},
        {"mp3", "none", "audio/x-mpeg"},
        {"png", "Image", "none"},
        {"map", "Generic", "none"},
        {"inv", "none", "none"},
    };
    LoadWWW load(nullptr, "/nonexistent/qdwebload", nullptr);
    for (const auto& row : rows) {
        EXPECT_EQ(typeOf(load.typeTable(), row.extension), row.type) << row.extension;
        EXPECT_EQ(mimeTypesOf(load.mimeTable(), row.extension), row.mime) << row.extension;
    }
}

}  // namespace
