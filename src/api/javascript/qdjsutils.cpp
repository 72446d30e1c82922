#include "api/javascript/qdjsutils.h"

#include <fcntl.h>

#include <string>
#include <vector>

#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsscript.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjscontent.h"
#include "common/utils/filestat.h"
#include "common/utils/plainfile.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

// The whole file, in reads into a buffer of the size the look-up reports;
// false when it cannot be examined, opened or read in full.
bool readWholeFile(const RString& path, RString& text) {
    FileStat status;
    if (!status.load(path)) return false;
    PlainFile file(path.c_str(), O_RDONLY, 0);
    if (!file.valid()) return false;
    std::vector<char> buffer(static_cast<size_t>(status.status().st_size));
    size_t done = 0;
    while (done < buffer.size()) {
        int n = file.read(buffer.data() + done, static_cast<int>(buffer.size() - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    text = RString(buffer.data(), static_cast<int>(buffer.size()));
    return true;
}

// A content is written as its bytes, read in pieces, not as its string
// form (which it refuses to give).
void streamContent(QD_API_Content& content, QDJS_ClientCB* cb) {
    if (!content.hasStream_()) return;
    char buffer[1024];
    for (int n = content.read(buffer, sizeof buffer); n > 0;
         n = content.read(buffer, sizeof buffer))
        cb->write(buffer, n);
}

}  // namespace

RString& QDJS_Utils::mainScriptDir() {
    static RString directory;
    return directory;
}

JSScript* QDJS_Utils::loadScript(JSContext* cx, JS::HandleObject obj, const char* filename,
                                 int firstLine) {
    QD_TRACE("DEB_JS", "QDJS_Utils::loadScript(): filename = " << filename);
    RString path = filename;
    if (filename[0] != '/') path = mainScriptDir() + path;
    QD_TRACE("DEB_JS", "filename after normalization: " << path.c_str());
    RString text;
    if (!readWholeFile(path, text) || text.isEmpty()) return nullptr;
    return compileScript(cx, obj, text, path.c_str(), firstLine);
}

namespace {

// The end of a text's "#!" line, if it has one: the offset of its
// terminator (\n, \r or \r\n), or the text's length. The engine is given
// the text from there, so that it reads the line as an empty one: the rest
// keeps the file's line numbers, and a second "#!" line is the engine's
// syntax error, not a hashbang of its own.
size_t hashbangEnd(const RString& text) {
    const char* bytes = text.c_str();
    const size_t length = static_cast<size_t>(text.length());
    size_t offset = 0;
    if (length < 2 || bytes[0] != '#' || bytes[1] != '!') return 0;
    while (offset < length && bytes[offset] != '\n' && bytes[offset] != '\r') ++offset;
    return offset;
}

// Past the terminator at the offset, if there is one: where a precompiled
// script behind a "#!" line begins.
size_t pastTerminator(const RString& text, size_t offset) {
    const char* bytes = text.c_str();
    const size_t length = static_cast<size_t>(text.length());
    if (offset == length) return offset;
    if (bytes[offset] == '\r' && offset + 1 < length && bytes[offset + 1] == '\n') ++offset;
    return offset + 1;
}

}  // namespace

JSScript* QDJS_Utils::compileScript(JSContext* cx, JS::HandleObject obj, const RString& text,
                                    const char* filename, int firstLine) {
    const size_t offset = hashbangEnd(text);
    const size_t encodedAt = offset ? pastTerminator(text, offset) : 0;
    JSAutoRealm realm(cx, obj ? obj.get() : jse::contextGlobal(cx));
    const size_t length = static_cast<size_t>(text.length());
    if (jse::isPrecompiled(text.c_str() + encodedAt, length - encodedAt))
        return jse::decodeScript(cx, text.c_str() + encodedAt, length - encodedAt);
    return jse::compileScript(cx, text.c_str() + offset, length - offset, filename,
                              static_cast<unsigned>(firstLine));
}

bool QDJS_Utils::compileText(JSContext* cx, const RString& text, const char* filename,
                             int firstLine, jse::CompiledText& compiled) {
    const size_t offset = hashbangEnd(text);
    return compiled.compile(cx, text.c_str() + offset, static_cast<size_t>(text.length()) - offset,
                            filename, static_cast<unsigned>(firstLine));
}

bool QDJS_Utils::write(JSContext* cx, const JS::CallArgs& args, QDJS_ClientCB* cb, bool separate) {
    QD_ASSERT(cb, "QDJS_Utils::write(): no QDJS_ClientCB");
    std::string bytes;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (separate && i > 0) cb->write(" ", 1);
        if (QD_API_Content* content = QDJS_Content::unwrap(args[i])) {
            streamContent(*content, cb);
            continue;
        }
        if (!jse::valueToBytes(cx, args[i], bytes)) {
            // What a conversion threw is the failure; a report made in it
            // (a class's conversion that refused) is followed by this one.
            if (jse::thrownValuePending(cx)) return false;
            return jse::reportError(cx, "write: invalid argument");
        }
        cb->write(bytes.data(), static_cast<int>(bytes.size()));
    }
    return true;
}
