#ifndef QD_TESTS_SUPPORT_RECORDING_STORE_H
#define QD_TESTS_SUPPORT_RECORDING_STORE_H

// RecordingStore: an in-memory object store behind a RecordingAPI. It
// answers the operations that read and change objects from what it holds,
// while the RecordingAPI keeps logging every input record and can still
// inject failures (failNext, respond and the other arrangements of the
// RecordingAPI answer before the store does):
//
//   RecordingAPI api;
//   RecordingStore store(api);
//   const std::string folder = store.add({{"Name", "Inbox"}}, {store.root()});
//   ... code under test inserts, links, moves, removes ...
//   EXPECT_EQ(store.parentsOf(child), (std::vector<std::string>{folder}));
//
// Objects have "GOid"s "0x100", "0x101", ... in order of creation and are
// found by "GOid" or by their "Name". insert makes an object below the
// parent its parameters name ("Parent"), or an anchor of the object they
// name ("Doc", destination "GDest"); an object that loses its last parent
// is gone. object adds "QD_RealParentCount" when the selector asks for it.
// find answers a key query "attribute=value" (a value of "*" matches every
// object with the attribute) and the object query "QD_DC_Visible=true";
// children and srcAnchors filter by an object query "attribute=value".

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/cplusplus/public/qd_api.h"
#include "support/recording_api.h"

class RecordingStore {
  public:
    typedef std::vector<std::pair<std::string, std::string>> AttributeList;

    struct Node {
        std::string goid;
        QD_API_Object object;
        std::vector<std::string> parents;
        std::string content;
        // For an anchor: the object it belongs to and its destination.
        std::string anchorOf;
        std::string destination;
    };

    explicit RecordingStore(RecordingAPI& api) {
        api.handle<QD_API_Operation::object>(
            [this](const QD_API_object_In& in) { return object(in); });
        api.handle<QD_API_Operation::insert>(
            [this](const QD_API_insert_In& in) { return insert(in); });
        api.handle<QD_API_Operation::replace>(
            [this](const QD_API_replace_In& in) { return replace(in); });
        api.handle<QD_API_Operation::children>(
            [this](const QD_API_children_In& in) { return children(in); });
        api.handle<QD_API_Operation::parents>(
            [this](const QD_API_parents_In& in) { return parents(in); });
        api.handle<QD_API_Operation::remove>(
            [this](const QD_API_remove_In& in) { return remove(in); });
        api.handle<QD_API_Operation::link>([this](const QD_API_link_In& in) { return link(in); });
        api.handle<QD_API_Operation::move>([this](const QD_API_move_In& in) { return move(in); });
        api.handle<QD_API_Operation::srcAnchors>(
            [this](const QD_API_srcAnchors_In& in) { return srcAnchors(in); });
        api.handle<QD_API_Operation::dstOfSrcAnchor>(
            [this](const QD_API_dstOfSrcAnchor_In& in) { return dstOfSrcAnchor(in); });
        api.handle<QD_API_Operation::find>([this](const QD_API_find_In& in) { return find(in); });
        api.handle<QD_API_Operation::content>(
            [this](const QD_API_content_In& in) { return content(in); });
        root_ = add({{"Name", "root"}, {"DocumentType", "collection"}});
    }
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    // The collection every test object may live in.
    const std::string& root() const { return root_; }

    // A new object; its "GOid" is also an attribute. A key may repeat.
    std::string add(const AttributeList& attributes, const std::vector<std::string>& parents = {},
                    const std::string& content = "") {
        Node node;
        node.goid = nextGoid();
        node.object.insert(QD_API_Attribute("GOid", node.goid.c_str()));
        for (const auto& a : attributes)
            node.object.insert(QD_API_Attribute(a.first.c_str(), a.second.c_str()));
        node.content = content;
        nodes_[node.goid] = node;
        indexNames(node.goid, true);
        for (const std::string& p : parents) addParent(node.goid, resolve(p));
        return node.goid;
    }

    // A source anchor of the owner leading to the destination.
    std::string addAnchor(const std::string& owner, const std::string& destination,
                          const AttributeList& attributes) {
        AttributeList all = {{"Type", "Anchor"}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        const std::string goid = add(all);
        nodes_[goid].anchorOf = resolve(owner);
        nodes_[goid].destination = resolve(destination);
        anchors_[nodes_[goid].anchorOf].insert(goid);
        return goid;
    }

    // The collection "qd_temporary_objects".
    std::string addTemporaryCollection() {
        return add({{"Name", "qd_temporary_objects"}, {"DocumentType", "collection"}});
    }

    bool exists(const std::string& id) const { return nodes_.count(resolve(id)) != 0; }
    // An object as stored, to look at; change it through the calls below,
    // which keep the store's indexes in step.
    const Node* node(const std::string& id) const {
        auto it = nodes_.find(resolve(id));
        return it == nodes_.end() ? nullptr : &it->second;
    }
    // One more parent of the object (a parent twice lists the object twice).
    void addLink(const std::string& id, const std::string& parent) {
        addParent(resolve(id), resolve(parent));
    }
    void setParents(const std::string& id, const std::vector<std::string>& parents) {
        const std::string goid = resolve(id);
        if (nodes_.count(goid) == 0) return;
        for (const std::string& parent : nodes_[goid].parents) dropChild(parent, goid);
        nodes_[goid].parents.clear();
        for (const std::string& parent : parents) addParent(goid, resolve(parent));
    }
    void insertAttribute(const std::string& id, const char* key, const char* value) {
        changeObject(id,
                     [&](QD_API_Object& object) { object.insert(QD_API_Attribute(key, value)); });
    }
    void removeAttribute(const std::string& id, const char* key) {
        changeObject(id, [&](QD_API_Object& object) { object.remove(key); });
    }
    // The first value of the attribute, or "" (also for a missing object).
    std::string value(const std::string& id, const char* key) const {
        auto it = nodes_.find(resolve(id));
        QD_API_String v;
        if (it == nodes_.end() || !it->second.object.value(key, v)) return "";
        return v.string();
    }
    std::vector<std::string> parentsOf(const std::string& id) const {
        auto it = nodes_.find(resolve(id));
        return it == nodes_.end() ? std::vector<std::string>() : it->second.parents;
    }
    // The children of the object, in order of creation (a child linked
    // twice into it is listed twice).
    std::vector<std::string> childrenOf(const std::string& id) const {
        return listOf(children_, resolve(id));
    }
    // The anchors of the object, in order of creation.
    std::vector<std::string> anchorsOf(const std::string& id) const {
        return listOf(anchors_, resolve(id));
    }
    // The number of objects (anchors included, the root collection not).
    size_t size() const { return nodes_.size() - 1; }

    // A "GOid", or the "GOid" of the object of that name, else the text.
    std::string resolve(const std::string& id) const {
        if (nodes_.count(id) != 0) return id;
        auto named = names_.find(id);
        return named == names_.end() || named->second.empty() ? id : *named->second.begin();
    }

  private:
    Node* mutableNode(const std::string& id) {
        auto it = nodes_.find(resolve(id));
        return it == nodes_.end() ? nullptr : &it->second;
    }
    template <class Change>
    void changeObject(const std::string& id, const Change& change) {
        const std::string goid = resolve(id);
        if (nodes_.count(goid) == 0) return;
        indexNames(goid, false);
        change(nodes_[goid].object);
        indexNames(goid, true);
    }

    // Objects in order of creation: "0x%x" ids compare by length first.
    struct ByCreation {
        bool operator()(const std::string& a, const std::string& b) const {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };
    typedef std::map<std::string, std::multiset<std::string, ByCreation>> Index;

    // The parent lists and anchor owners are indexed, so that listing and
    // removing cost the same in a store of ten objects or ten thousand.
    static std::vector<std::string> listOf(const Index& index, const std::string& goid) {
        auto it = index.find(goid);
        if (it == index.end()) return {};
        return std::vector<std::string>(it->second.begin(), it->second.end());
    }
    void addParent(const std::string& goid, const std::string& parent) {
        nodes_[goid].parents.push_back(parent);
        children_[parent].insert(goid);
    }
    // Adds or drops the object under each of its "Name" values.
    void indexNames(const std::string& goid, bool add) {
        QD_API_Attribute names;
        if (!nodes_[goid].object.attribute("Name", names)) return;
        const QD_API_StringArray& values = names.values();
        for (int i = 0; i < values.count(); ++i) {
            QD_API_String value;
            values.string(i, value);
            const std::string name = text(value);
            if (add) {
                names_[name].insert(goid);
                continue;
            }
            auto it = names_.find(name);
            if (it != names_.end()) it->second.erase(goid);
        }
    }
    void dropChild(const std::string& parent, const std::string& goid) {
        auto it = children_.find(parent);
        if (it == children_.end()) return;
        auto one = it->second.find(goid);
        if (one != it->second.end()) it->second.erase(one);
    }

    std::string nextGoid() {
        char text[32];
        std::snprintf(text, sizeof text, "0x%x", next_++);
        return text;
    }

    static QD_API_Error missing(const std::string& id) {
        return RecordingAPI::reason(1, 9, id.c_str());
    }

    static std::string text(const QD_API_String& s) { return std::string(s.string(), s.length()); }

    static std::string parameter(const QD_API_Object& parameters, const char* key) {
        QD_API_String v;
        return parameters.value(key, v) ? text(v) : std::string();
    }

    // "key=value" of a query; false without "=".
    static bool splitQuery(const std::string& query, std::string& key, std::string& wanted) {
        const size_t eq = query.find('=');
        if (eq == std::string::npos) return false;
        key = query.substr(0, eq);
        wanted = query.substr(eq + 1);
        return true;
    }

    static bool matches(const QD_API_Object& object, const std::string& query) {
        std::string key;
        std::string wanted;
        if (!splitQuery(query, key, wanted)) return true;
        QD_API_Attribute attribute;
        if (!object.attribute(key.c_str(), attribute)) return false;
        return wanted == "*" || attribute.values().impl_().contains(RString(wanted.c_str()));
    }

    void erase(const std::string& goid) {
        auto it = nodes_.find(goid);
        if (it == nodes_.end()) return;
        indexNames(goid, false);
        for (const std::string& parent : it->second.parents) dropChild(parent, goid);
        if (!it->second.anchorOf.empty()) {
            auto owner = anchors_.find(it->second.anchorOf);
            if (owner != anchors_.end()) owner->second.erase(goid);
        }
        nodes_.erase(it);
        for (const std::string& anchor : listOf(anchors_, goid)) {
            indexNames(anchor, false);
            nodes_.erase(anchor);
        }
        anchors_.erase(goid);
    }

    QD_API_object_Out object(const QD_API_object_In& in) {
        QD_API_object_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        if (n == nullptr) {
            out.error = missing(text(in.objectIdentifier));
            return out;
        }
        out.object = n->object;
        if (in.attributeSelector.impl_().contains(RString("QD_RealParentCount")))
            out.object.insert(
                QD_API_Attribute("QD_RealParentCount", std::to_string(n->parents.size()).c_str()));
        return out;
    }

    QD_API_insert_Out insert(const QD_API_insert_In& in) {
        QD_API_insert_Out out;
        Node made;
        made.goid = nextGoid();
        made.object = in.object;
        made.object.remove("GOid");
        made.object.insert(QD_API_Attribute("GOid", made.goid.c_str()));
        const std::string doc = parameter(in.parameters, "Doc");
        const std::string parent = parameter(in.parameters, "Parent");
        if (!doc.empty()) {
            made.anchorOf = resolve(doc);
            made.destination = resolve(parameter(in.parameters, "GDest"));
        } else if (!parent.empty() && !exists(parent)) {
            out.error = missing(parent);
            return out;
        }
        nodes_[made.goid] = made;
        indexNames(made.goid, true);
        if (!made.anchorOf.empty())
            anchors_[made.anchorOf].insert(made.goid);
        else if (!parent.empty())
            addParent(made.goid, resolve(parent));
        out.object = made.object;
        return out;
    }

    QD_API_replace_Out replace(const QD_API_replace_In& in) {
        QD_API_replace_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        if (n == nullptr) {
            out.error = missing(text(in.objectIdentifier));
            return out;
        }
        indexNames(n->goid, false);
        n->object = in.object;
        indexNames(n->goid, true);
        n->object.remove("GOid");
        n->object.insert(QD_API_Attribute("GOid", n->goid.c_str()));
        out.object = n->object;
        return out;
    }

    template <class Out>
    Out listed(const std::vector<std::string>& ids) {
        Out out;
        for (const std::string& id : ids) out.objects.insert(nodes_[id].object);
        return out;
    }

    QD_API_children_Out children(const QD_API_children_In& in) {
        const std::string id = text(in.objectIdentifier);
        if (!exists(id)) {
            QD_API_children_Out out;
            out.error = missing(id);
            return out;
        }
        // The object query "attribute=value" selects the children listed.
        std::vector<std::string> selected;
        for (const std::string& child : childrenOf(id))
            if (matches(nodes_[child].object, text(in.objectQuery))) selected.push_back(child);
        return listed<QD_API_children_Out>(selected);
    }

    QD_API_parents_Out parents(const QD_API_parents_In& in) {
        const std::string id = text(in.objectIdentifier);
        if (!exists(id)) {
            QD_API_parents_Out out;
            out.error = missing(id);
            return out;
        }
        return listed<QD_API_parents_Out>(parentsOf(id));
    }

    QD_API_remove_Out remove(const QD_API_remove_In& in) {
        QD_API_remove_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        if (n == nullptr) {
            out.error = missing(text(in.objectIdentifier));
            return out;
        }
        const std::string goid = n->goid;
        const std::string parent = text(in.parentIdentifier);
        if (!n->anchorOf.empty() || parent.empty()) {
            erase(goid);
            return out;
        }
        auto& list = n->parents;
        auto it = std::find(list.begin(), list.end(), resolve(parent));
        if (it == list.end()) {
            out.error = missing(parent);
            return out;
        }
        list.erase(it);
        dropChild(resolve(parent), goid);
        if (list.empty()) erase(goid);
        return out;
    }

    QD_API_link_Out link(const QD_API_link_In& in) {
        QD_API_link_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        const std::string to = text(in.destinationParentIdentifier);
        if (n == nullptr || !exists(to)) {
            out.error = missing(n == nullptr ? text(in.objectIdentifier) : to);
            return out;
        }
        addParent(n->goid, resolve(to));
        return out;
    }

    QD_API_move_Out move(const QD_API_move_In& in) {
        QD_API_move_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        const std::string from = resolve(text(in.sourceParentIdentifier));
        const std::string to = text(in.destinationParentIdentifier);
        if (n == nullptr || !exists(to)) {
            out.error = missing(n == nullptr ? text(in.objectIdentifier) : to);
            return out;
        }
        auto it = std::find(n->parents.begin(), n->parents.end(), from);
        if (it == n->parents.end()) {
            out.error = missing(from);
            return out;
        }
        *it = resolve(to);
        dropChild(from, n->goid);
        children_[*it].insert(n->goid);
        return out;
    }

    QD_API_srcAnchors_Out srcAnchors(const QD_API_srcAnchors_In& in) {
        QD_API_srcAnchors_Out out;
        const std::string id = text(in.objectIdentifier);
        if (!exists(id)) {
            out.error = missing(id);
            return out;
        }
        for (const std::string& a : anchorsOf(id))
            if (matches(nodes_[a].object, text(in.objectQuery)))
                out.objects.insert(nodes_[a].object);
        return out;
    }

    QD_API_dstOfSrcAnchor_Out dstOfSrcAnchor(const QD_API_dstOfSrcAnchor_In& in) {
        QD_API_dstOfSrcAnchor_Out out;
        Node* anchor = mutableNode(text(in.objectIdentifier));
        if (anchor == nullptr || !exists(anchor->destination)) {
            out.error = missing(text(in.objectIdentifier));
            return out;
        }
        out.object = nodes_[anchor->destination].object;
        return out;
    }

    QD_API_find_Out find(const QD_API_find_In& in) {
        QD_API_find_Out out;
        const std::string key = text(in.keyQuery);
        const std::string objectQuery = text(in.objectQuery);
        for (const auto& n : nodes_) {
            if (!n.second.anchorOf.empty()) continue;
            const bool wanted = objectQuery.empty() ? !key.empty() && matches(n.second.object, key)
                                                    : matches(n.second.object, objectQuery);
            if (wanted) out.objects.insert(n.second.object);
        }
        return out;
    }

    QD_API_content_Out content(const QD_API_content_In& in) {
        QD_API_content_Out out;
        Node* n = mutableNode(text(in.objectIdentifier));
        if (n == nullptr) {
            out.error = missing(text(in.objectIdentifier));
            return out;
        }
        out.content =
            QD_API_Content(QD_API_String(n->content.data(), static_cast<int>(n->content.size())));
        return out;
    }

    std::map<std::string, Node> nodes_;
    Index children_;
    Index names_;
    Index anchors_;
    unsigned next_ = 0x100;
    std::string root_;
};

#endif
