/*
 * Answers a class repository's object, find, parents, children and content requests from nodes
 * held in memory. A test fills the list with the add helpers, runs the code under test, then
 * checks the log and the last find and content inputs. Each request goes through refuse, which
 * logs it and may fail it before the nodes are searched. Links are stored on the child as parent
 * GOids, so the members of a collection are found by scanning the whole list. GeneratedContent
 * supplies a stream of chosen length that can end in a failed read.
 */
#ifndef QD_TESTS_API_SSP_CPLUSPLUS_FAKE_CLASSSERVER_H
#define QD_TESTS_API_SSP_CPLUSPLUS_FAKE_CLASSSERVER_H

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/private/content_private.h"
#include "api/cplusplus/private/object_private.h"
#include "api/cplusplus/unimplemented_api.h"
#include "api/ssp/cplusplus/ssp_error.h"

// An in-process document server for the class repository: objects with
// attributes, parents and content, answering object, find, parents,
// children and content the way the class layout needs, and logging every
// request as "operation argument". Requests named in `failing` (by the
// logged text) fail with reason 1/7 quoting that text.
class FakeClassServer : public UnimplementedAPI {
  public:
    struct Node {
        std::string goid;
        Attributes attributes;
        std::vector<std::string> parents;
        std::string content;
    };

    typedef std::vector<std::pair<std::string, std::string>> AttributeList;

    // Adds an object; its GOid is also an attribute. A key may repeat.
    Node& add(const std::string& goid, const AttributeList& attributes,
              std::initializer_list<std::string> parents = {}, const std::string& content = "") {
        Node node;
        node.goid = goid;
        node.attributes.add("GOid", goid.c_str());
        for (const auto& a : attributes) node.attributes.add(a.first.c_str(), a.second.c_str());
        node.parents = parents;
        node.content = content;
        // The vector may move its nodes when it grows, so the reference returned here, like a
        // pointer from node(), must be used before the next object is added.
        nodes.push_back(node);
        return nodes.back();
    }
    Node* node(const std::string& goid) {
        for (Node& n : nodes)
            if (n.goid == goid) return &n;
        return nullptr;
    }

    // The class collection, GOid "0x1".
    void addClassCollection() { add("0x1", {{"Name", "qd_documentclasses"}}); }
    // A class collection inside the given parents.
    Node& addClass(const std::string& goid, const std::string& name,
                   std::initializer_list<std::string> parents = {"0x1"},
                   const AttributeList& more = {}) {
        AttributeList attributes = {{"DocumentType", "collection"},
                                    {"ContainerType", "class"},
                                    {"QD_DC_ClassName", name},
                                    {"Name", name}};
        return add(goid, overridden(attributes, more), parents);
    }
    // A "Derived" collection inside a class.
    Node& addDerived(const std::string& goid, const std::string& owner) {
        return add(goid, {{"CollectionType", "Derived"}, {"Name", "Derived of " + owner}}, {owner});
    }
    // A JavaScript method document inside a class.
    Node& addMethod(const std::string& goid, const std::string& owner, const std::string& name,
                    const std::string& body, const AttributeList& more = {}) {
        AttributeList attributes = {{"DocumentType", "generic"},
                                    {"MimeType", "application/vnd.quendle-method-javascript"},
                                    {"QD_DC_MethodName", name},
                                    {"Name", name + ".js"},
                                    {"QD_DC_Access", "public"},
                                    {"QD_ExecutionLanguage", "JavaScript"},
                                    {"QD_ExecutionFunction", name}};
        return add(goid, overridden(attributes, more), {owner}, body);
    }

    QD_API_object_Out object(const QD_API_object_In& in) override {
        QD_API_object_Out out;
        const std::string id = in.objectIdentifier.string();
        if (refuse("object " + id, out.error)) return out;
        // The identifier may be a GOid or a Name, and the first match in order of insertion wins.
        // Without a match the answer is reason 1/9 quoting the identifier.
        for (const Node& n : nodes)
            if (n.goid == id || n.attributes.value("Name") == id.c_str()) {
                out.object = toObject(n);
                return out;
            }
        out.error = QD_API_Error::fromPrivate_(ssp_error(1, 9, id.c_str()));
        return out;
    }

    // The key query names one class, or all ("*"); the object query, when
    // given, is "QD_DC_Visible=true".
    QD_API_find_Out find(const QD_API_find_In& in) override {
        QD_API_find_Out out;
        const std::string key = in.keyQuery.string();
        const std::string objectQuery = in.objectQuery.string();
        // Kept before the refusal check, so a test can inspect the input of a failed find too.
        lastFind = in;
        // The logged text includes the object query when there is one, so a test that wants such a
        // find to fail must put "find QD_DC_ClassName=* QD_DC_Visible=true" into `failing`, not
        // the key alone.
        if (refuse("find " + key + (objectQuery.empty() ? "" : " " + objectQuery), out.error))
            return out;
        const std::string prefix = "QD_DC_ClassName=";
        // The prefix is cut off by length, not compared, so the key has to begin with it:
        // "QD_DC_ClassName=Foo" loses 16 characters and leaves "Foo".
        const std::string wanted = key.substr(prefix.size());
        for (const Node& n : nodes) {
            // With an object query the class name in the key plays no part and the query's own
            // text is not evaluated: every node marked visible is returned.
            if (!objectQuery.empty()) {
                if (n.attributes.value("QD_DC_Visible") == "true") out.objects.insert(toObject(n));
                continue;
            }
            if (n.attributes.contains("QD_DC_ClassName") &&
                (wanted == "*" || n.attributes.value("QD_DC_ClassName") == wanted.c_str()))
                out.objects.insert(toObject(n));
        }
        return out;
    }

    QD_API_parents_Out parents(const QD_API_parents_In& in) override {
        QD_API_parents_Out out;
        const std::string id = in.objectIdentifier.string();
        if (refuse("parents " + id, out.error)) return out;
        const Node* child = node(id);
        // An unknown GOid gives an empty list without an error, and a parent GOid that no node has
        // is skipped.
        if (child != nullptr)
            for (const std::string& p : child->parents)
                if (const Node* parent = node(p)) out.objects.insert(toObject(*parent));
        return out;
    }

    QD_API_children_Out children(const QD_API_children_In& in) override {
        QD_API_children_Out out;
        const std::string id = in.objectIdentifier.string();
        if (refuse("children " + id, out.error)) return out;
        // Children come in the order the nodes were added, whatever the order of their links. A
        // node that names the parent twice is inserted twice.
        for (const Node& n : nodes)
            for (const std::string& p : n.parents)
                if (p == id) out.objects.insert(toObject(n));
        return out;
    }

    QD_API_content_Out content(const QD_API_content_In& in) override {
        QD_API_content_Out out;
        const std::string id = in.objectIdentifier.string();
        lastContentMode = in.mode;
        if (refuse("content " + id, out.error)) return out;
        // Comes after the refusal check and before the node lookup, so `failing` still works and
        // the stream is answered even for a GOid that no node has.
        if (contentStream.ok()) {
            out.content = QD_API_Content(ContentPrivate(contentStream, nullptr));
            return out;
        }
        const Node* n = node(id);
        if (n == nullptr) {
            out.error = QD_API_Error::fromPrivate_(ssp_error(1, 9, id.c_str()));
            return out;
        }
        out.content =
            QD_API_Content(QD_API_String(n->content.data(), static_cast<int>(n->content.size())));
        return out;
    }

    std::vector<Node> nodes;
    std::vector<std::string> log;
    std::set<std::string> failing;
    // When set, every content request answers this stream.
    ContentImplPtr contentStream;
    QD_API_find_In lastFind;
    int lastContentMode = -1;

  private:
    // The base attributes with every key that `more` names replaced by
    // the values there.
    static AttributeList overridden(const AttributeList& base, const AttributeList& more) {
        AttributeList result;
        for (const auto& a : base) {
            bool replaced = false;
            for (const auto& m : more) replaced = replaced || m.first == a.first;
            if (!replaced) result.push_back(a);
        }
        // Everything in `more` is appended, including repeated keys and keys the base lacks: base
        // A=1, B=2 with more A=3, A=4, C=5 gives B=2, A=3, A=4, C=5.
        result.insert(result.end(), more.begin(), more.end());
        return result;
    }

    template <class Error>
    bool refuse(const std::string& request, Error& error) {
        // Logged before the check, so refused requests show up in the log as well. The entry in
        // `failing` stays, and the same request fails again each time. On true the error is filled
        // in and the caller returns at once.
        log.push_back(request);
        if (failing.count(request) == 0) return false;
        error = QD_API_Error::fromPrivate_(ssp_error(1, 7, request.c_str()));
        return true;
    }
    static QD_API_Object toObject(const Node& n) {
        return QD_API_Object(QD_Private_Object(n.attributes));
    }
};

// A stream of `total` bytes of 'x' handed out at most `chunk` at a time,
// then, when `failAfter` is set, a failed read (with `error` as the
// stream's reasons, which may be empty).
class GeneratedContent : public ContentImpl {
  public:
    GeneratedContent(int total, bool failAfter) : total_(total), failAfter_(failAfter) {}
    int length() override { return -1; }
    int consumed() override { return consumed_; }
    // A stream that is to fail does not report its end, so that a reader which asks eof() first
    // still makes the read that returns -1.
    bool eof() override { return consumed_ == total_ && !failAfter_; }
    int read(char* buffer, int n) override {
        ++reads;
        if (consumed_ == total_) return failAfter_ ? -1 : 0;
        // With 10 bytes in total and a buffer of 4, the reads return 4, 4 and 2, then 0, or -1
        // when the stream is to fail.
        const int count = std::min(n, total_ - consumed_);
        for (int i = 0; i < count; ++i) buffer[i] = 'x';
        consumed_ += count;
        return count;
    }
    // Moving the count back is enough because all bytes are alike; the text handed in need not be
    // kept.
    void putback(const char*, int n) override { consumed_ -= n; }
    void cleanup() override {}
    void registerCallback(ContentImplUser*) override {}
    void catchupLength() override {}

    int reads = 0;

  private:
    int total_;
    bool failAfter_;
    int consumed_ = 0;
};

#endif
