#include "api/javascript/qdjscontent.h"

#include <js/PropertyAndElement.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/content_tio.h"
#include "api/javascript/engine/jsargs.h"
#include "api/javascript/engine/jsengine.h"
#include "api/javascript/engine/jsvalues.h"
#include "api/javascript/qdjserror.h"
#include "api/javascript/qdjskeyvalue.h"
#include "api/javascript/qdjsvalues.h"
#include "common/Dispatch/dispatcher.h"
#include "common/multimime/qdmulticontent.h"
#include "common/utils/idletimeout.h"
#include "common/utils/stoprequest.h"
#include "common/utils/verbose.h"

namespace {

constexpr int CHUNK_BYTES = 4096;
// The multipart reader asks its source for this many bytes at a time.
constexpr int MULTIPART_BLOCK_BYTES = 1024;

// A handle made without a stream reads as the empty content.
QD_API_Content& streamOf(QD_API_Content& content) {
    if (!content.hasStream_()) content = QDJS_Content::emptyContent();
    return content;
}

bool length(JSContext*, const JS::CallArgs& args, QD_API_Content& content) {
    args.rval().setInt32(streamOf(content).length());
    return true;
}

// Up to `count` bytes (every byte when -1) of a stream without a length,
// gathered until it ends or fails.
std::string readUnknownLength(QD_API_Content& content, int32_t count) {
    std::string bytes;
    char chunk[CHUNK_BYTES];
    while (count == -1 || static_cast<int64_t>(bytes.size()) < count) {
        int want = CHUNK_BYTES;
        if (count != -1 && count - static_cast<int64_t>(bytes.size()) < want)
            want = static_cast<int>(count - static_cast<int64_t>(bytes.size()));
        int got = content.read(chunk, want);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

// `count` bytes of a stream of known length (count at most what is left);
// what was read before the stream ended early, nothing after a read error.
std::string readKnownLength(QD_API_Content& content, int32_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        int got = content.read(&bytes[done], static_cast<int>(bytes.size() - done));
        if (got < 0) return std::string();
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

bool readContent(JSContext* cx, const JS::CallArgs& call, QD_API_Content& content) {
    jse::maybeCollectGarbage(cx);
    jse::NativeArgs args(cx, call, "QD_API_Content.read");
    // A missing or non-integer count reads nothing and gives undefined.
    if (args.length() == 0 || !jse::isInteger(call[0])) return args.returnUndefined();
    int32_t count = jse::integerOf(call[0]);
    QD_API_Content& stream = streamOf(content);
    if (count == 0) return args.returnBytes(std::string());
    if (stream.length() < 0) {
        if (count < -1) return args.returnBytes(std::string());
        return args.returnBytes(readUnknownLength(stream, count));
    }
    int32_t left = stream.length() - stream.consumed();
    if (count == -1 || count > left) count = left;
    if (count <= 0) return args.returnBytes(std::string());
    return args.returnBytes(readKnownLength(stream, count));
}

bool error(JSContext* cx, const JS::CallArgs& args, QD_API_Content& content) {
    return jse::returnObject(args, QDJS_Error::wrap(cx, streamOf(content).error()));
}

bool ok(JSContext*, const JS::CallArgs& args, QD_API_Content& content) {
    args.rval().setBoolean(streamOf(content).ok());
    return true;
}

bool eof(JSContext*, const JS::CallArgs& args, QD_API_Content& content) {
    args.rval().setBoolean(streamOf(content).eof());
    return true;
}

bool consumed(JSContext*, const JS::CallArgs& args, QD_API_Content& content) {
    args.rval().setInt32(streamOf(content).consumed());
    return true;
}

// Runs the event loop until the collector is done, or until the source has
// not moved for the shared inactivity limit or a stop now ends the wait;
// false then.
bool awaitCollection(MultiPartContent& collector, ContentImpl& source) {
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::seconds(idleTimeoutSeconds());
    auto lastMove = Clock::now();
    int lastConsumed = source.consumed();
    while (!collector.done()) {
        auto left = limit - (Clock::now() - lastMove);
        if (left <= Clock::duration::zero() || stopNow()) return false;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        long sec = static_cast<long>(micros / 1000000);
        long usec = static_cast<long>(micros % 1000000);
        Dispatcher::instance()->dispatch(sec, usec);
        if (source.consumed() != lastConsumed) {
            lastConsumed = source.consumed();
            lastMove = Clock::now();
        }
    }
    return true;
}

// The parts of the body in order, and the collection's error.
struct Split {
    Array<ContentPair> pairs;
    ErrorPrivate error;
    ~Split() { deletePairs(pairs); }
};

void splitBody(const ContentImplPtr& source, const RString& boundary, Split& split) {
    MultiPartContent collector(nullptr);
    bool finished = false;
    {
        QD_MultiMime reader(boundary, source, MULTIPART_BLOCK_BYTES);
        (void)reader.start(false, &collector);
        finished = awaitCollection(collector, *source);
    }
    split.pairs = collector.pairs();
    split.error = collector.error();
    if (!finished) {
        std::string text = (stopNow() ? "stopped after " : "timed out after ") +
                           std::to_string(source->consumed()) + " bytes";
        UniversalErrorEntry stalled = makeContentReason(CONTENT_TIMED_OUT, RString(text.c_str()));
        source->error.add(stalled);
        split.error.add(stalled);
    }
}

JSObject* partObject(JSContext* cx, const ContentPair& pair) {
    JS::RootedObject part(cx, JS_NewPlainObject(cx));
    if (!part ||
        !jse::setObjectProperty(cx, part, "content",
                                QDJS_Content::wrap(cx, QD_API_Content(*pair.content))) ||
        !jse::setObjectProperty(cx, part, "header",
                                QDJS_KeyValueField::wrap(cx, pair.header->fields())))
        return nullptr;
    return part;
}

JSObject* splitResult(JSContext* cx, const Split& split) {
    JS::RootedObject result(cx, JS_NewPlainObject(cx));
    JS::RootedObject array(cx, jse::newArray(cx, JS::HandleValueArray::empty()));
    if (!result || !array) return nullptr;
    for (int i = 0; i < split.pairs.count(); ++i) {
        JS::RootedObject part(cx, partObject(cx, split.pairs[i]));
        if (!part || !JS_DefineElement(cx, array, static_cast<uint32_t>(i), part, JSPROP_ENUMERATE))
            return nullptr;
    }
    if (!jse::setObjectProperty(cx, result, "contentpairs", array) ||
        !jse::setObjectProperty(cx, result, "error",
                                QDJS_Error::wrap(cx, QD_API_Error::fromPrivate_(split.error))))
        return nullptr;
    return result;
}

bool multipart(JSContext* cx, const JS::CallArgs& call, QD_API_Content& content) {
    jse::maybeCollectGarbage(cx);
    QD_TRACE("DEB_JS_QDJSCONTENT", "QDJS_Content::content_multipart()");
    jse::NativeArgs args(cx, call, "QD_API_Content.multipart");
    if (args.length() != 1 || !call[0].isObject())
        return args.fail("argument must be an object with the property boundary");
    JS::RootedObject spec(cx, &call[0].toObject());
    JS::RootedValue boundary(cx);
    if (!JS_GetProperty(cx, spec, "boundary", &boundary)) return false;
    // Without a string boundary there is nothing to split.
    if (!boundary.isString()) return args.returnUndefined();
    std::string delimiter;
    if (!jse::stringBytes(cx, boundary.toString(), delimiter)) return false;
    if (delimiter.empty()) return args.fail("boundary must not be empty");
    Split split;
    splitBody(streamOf(content).impl_().impl(), qdjs::coreString(delimiter), split);
    return jse::returnObject(call, splitResult(cx, split));
}

}  // namespace

const JSFunctionSpec QDJS_Content::methods[] = {
    JS_FN("read", method<&readContent>, 1, 0),
    JS_FN("error", method<&error>, 0, 0),
    JS_FN("ok", method<&ok>, 0, 0),
    JS_FN("eof", method<&eof>, 0, 0),
    JS_FN("consumed", method<&consumed>, 0, 0),
    JS_FN("multipart", method<&multipart>, 0, 0),
    JS_FS_END,
};

const JSPropertySpec QDJS_Content::properties[] = {
    JS_PSG("length", getter<&length>, JSPROP_PERMANENT),
    JS_PS_END,
};

QD_API_Content QDJS_Content::emptyContent() {
    return QD_API_Content(ContentPrivate(ContentImplPtr(new ContentImpl_EOF), nullptr));
}

std::unique_ptr<QD_API_Content> QDJS_Content::construct(JSContext* cx, const JS::CallArgs& args) {
    QD_TRACE("DEB_JS_QDJSCONTENT", "QDJS_Content::content_constructor()");
    if (args.length() == 0) return std::make_unique<QD_API_Content>(emptyContent());
    // The string arguments, joined; others are passed over.
    std::string text;
    std::string piece;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (!args[i].isString()) continue;
        if (!jse::stringBytes(cx, args[i].toString(), piece)) return nullptr;
        text += piece;
    }
    return std::make_unique<QD_API_Content>(qdjs::apiString(text));
}
