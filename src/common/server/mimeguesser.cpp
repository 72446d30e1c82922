/*
 * Picks a MIME type from the older type name first and uses signature bytes at fixed offsets only
 * to refine it or to detect compression. All overloads of guess() end in the virtual one, so a
 * guesser installed with setInstance() needs to override just that. A lock guards the shared
 * pointer, but not the use of the guesser behind it.
 */
#include "common/server/mimeguesser.h"

#include <cstring>

#include "common/utils/mutexlock.h"

namespace {

MimeGuesser* gInstance = nullptr;
QDMutexLock gInstanceLock;

// The content holds text at offset.
bool has(const char* data, int length, int offset, const char* text) {
    // The length is compared first, so bytes beyond the content are not read: "WAVE" at offset 8
    // needs at least 12 bytes.
    const int n = static_cast<int>(std::strlen(text));
    return length >= offset + n && std::memcmp(data + offset, text, static_cast<size_t>(n)) == 0;
}

bool gzipped(const char* data, int length) {
    return has(data, length, 0, "\x1f\x8b");
}
bool compressed(const char* data, int length) {
    return has(data, length, 0, "\x1f\x9d");
}

}  // namespace

MimeGuesser& MimeGuesser::instance() {
    QDMutexGuard guard(&gInstanceLock);
    if (!gInstance) gInstance = new MimeGuesser;
    return *gInstance;
}

void MimeGuesser::setInstance(MimeGuesser* guesser) {
    QDMutexGuard guard(&gInstanceLock);
    // Without this test, installing the current guesser again would delete it and keep the
    // dangling pointer. Replacing it ends the life of the old one, so no reference from instance()
    // may still be in use. After a null, instance() makes a default guesser.
    if (guesser == gInstance) return;
    delete gInstance;
    gInstance = guesser;
}

bool MimeGuesser::guess(const char* data, int length, const RString& typeName, RString& mimeType,
                        RString& encoding) {
    // Cleared first, so typeName must not be the same object as either result.
    mimeType = RString();
    encoding = RString();
    if (!data) length = 0;

    if (typeName == "Image") {
        if (has(data, length, 6, "JFIF")) {
            mimeType = "image/jpeg";
        } else if (has(data, length, 0, "GIF87a") || has(data, length, 0, "GIF89a")) {
            mimeType = "image/gif";
        } else if (has(data, length, 0, "II") || has(data, length, 0, "MM")) {
            mimeType = "image/tiff";
        }
    } else if (typeName == "PostScript") {
        // The type name alone decides here; the bytes only choose the encoding.
        mimeType = "application/postscript";
        if (has(data, length, 0, "%!")) {
            // plain PostScript
        } else if (gzipped(data, length)) {
            encoding = "x-gzip";
        } else if (compressed(data, length)) {
            encoding = "x-compress";
        }
    } else if (typeName == "Scene") {
        if (has(data, length, 0, "#VRML")) {
            mimeType = "x-world/x-vrml";
        } else if (gzipped(data, length)) {
            // Compressed content is taken for VRML without being unpacked.
            mimeType = "x-world/x-vrml";
            encoding = "x-gzip";
        } else if (compressed(data, length)) {
            mimeType = "x-world/x-vrml";
            encoding = "x-compress";
        } else {
            mimeType = "x-world/x-sdf";
        }
    } else if (typeName == "Sound") {
        mimeType = has(data, length, 8, "WAVE") ? "audio/x-wav" : "audio/basic";
    } else if (typeName == "Movie") {
        mimeType = has(data, length, 8, "AVI ") ? "video/x-msvideo" : "video/mpeg";
    }

    if (mimeType.isEmpty()) mimeType = "application/octet-stream";
    return true;
}

bool MimeGuesser::guess(const DataPtr& data, const RString& typeName, RString& mimeType,
                        RString& encoding) {
    if (!data.get()) return guess(nullptr, 0, typeName, mimeType, encoding);
    return guess(data->bytes(), data->length(), typeName, mimeType, encoding);
}

bool MimeGuesser::guess(const RString& data, const RString& typeName, RString& mimeType,
                        RString& encoding) {
    return guess(data.c_str(), data.length(), typeName, mimeType, encoding);
}
