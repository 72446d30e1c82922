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

// Where the script of a text begins: past its "#!" line, if it has one,
// with the terminator (\n, \r or \r\n); the rest keeps the file's line
// numbers, so the first line counts one more.
size_t scriptStart(const RString& text, unsigned& line) {
    const char* bytes = text.c_str();
    const size_t length = static_cast<size_t>(text.length());
    size_t offset = 0;
    if (length < 2 || bytes[0] != '#' || bytes[1] != '!') return 0;
    while (offset < length && bytes[offset] != '\n' && bytes[offset] != '\r') ++offset;
    if (offset < length) {
        if (bytes[offset] == '\r' && offset + 1 < length && bytes[offset + 1] == '\n') ++offset;
        ++offset;
    }
    ++line;
    return offset;
}

}  // namespace

JSScript* QDJS_Utils::compileScript(JSContext* cx, JS::HandleObject obj, const RString& text,
                                    const char* filename, int firstLine) {
    unsigned line = static_cast<unsigned>(firstLine);
    const size_t offset = scriptStart(text, line);
    const char* bytes = text.c_str() + offset;
    const size_t length = static_cast<size_t>(text.length()) - offset;
    JSAutoRealm realm(cx, obj ? obj.get() : jse::contextGlobal(cx));
    if (jse::isPrecompiled(bytes, length)) return jse::decodeScript(cx, bytes, length);
    return jse::compileScript(cx, bytes, length, filename, line);
}

bool QDJS_Utils::compileText(JSContext* cx, const RString& text, const char* filename,
                             int firstLine, jse::CompiledText& compiled) {
    unsigned line = static_cast<unsigned>(firstLine);
    const size_t offset = scriptStart(text, line);
    return compiled.compile(cx, text.c_str() + offset, static_cast<size_t>(text.length()) - offset,
                            filename, line);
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
        if (!jse::valueToBytes(cx, args[i], bytes))
            return jse::reportError(cx, "write: invalid argument");
        cb->write(bytes.data(), static_cast<int>(bytes.size()));
    }
    return true;
}
