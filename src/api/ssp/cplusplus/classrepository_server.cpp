#include "api/ssp/cplusplus/classrepository_server.h"

#include "api/cplusplus/private/object_private.h"
#include "api/ssp/cplusplus/dc_names.h"
#include "api/ssp/cplusplus/read_classdef.h"
#include "api/ssp/cplusplus/read_method.h"
#include "api/ssp/cplusplus/ssp_error.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char kTrace[] = "DEB_DC_REP";
const char kKeyQueryPrefix[] = "QD_DC_ClassName=";
const char kDerived[] = "Derived";
const char kVisibleQuery[] = "QD_DC_Visible=true";

typedef DC_ClassRepository_Server Server;

UniversalErrorEntry reason(int code, const RString& quote = RString(),
                           const RString& file = RString()) {
    return ssp_reason(Server::kModule, code, quote, file);
}

QD_API_String apiString(const RString& text) {
    return QD_API_String(text.c_str(), text.length());
}

const Attributes& attributesOf(const QD_API_Object& object) {
    return object.impl_().attributes();
}

// An object's first Name, or its GOid when it has none.
RString nameOrGOid(const QD_API_Object& object) {
    RString name = attributesOf(object).value(dc_Name);
    return name.length() != 0 ? name : attributesOf(object).value(dc_GOid);
}

// The parents or the children of an object, asked by its "GOid"; the
// operation's error, with the reason added when the asking fails.
template <class In, class Out>
ErrorPrivate relatives(QD_API& api, Out (QD_API::*operation)(const In&),
                       const QD_API_Object& object, const UniversalErrorEntry& failed,
                       QD_API_ObjectArray& objects) {
    In in;
    in.objectIdentifier = apiString(attributesOf(object).value(dc_GOid));
    const Out out = (api.*operation)(in);
    ErrorPrivate error = out.error.impl_();
    if (error.error())
        error.add(failed);
    else
        objects = out.objects;
    return error;
}

bool isBuiltinName(const RString& name) {
    return name == dc_Base || name == dc_Collection || name == dc_Document || name == dc_Object;
}

// A class name as a query may carry it: a tag and nothing else, so that no
// blank, operator or wildcard reaches the server's query language.
bool isPlainClassName(const RString& name) {
    if (name.length() == 0) return false;
    for (int i = 0; i < name.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && i > 0))) return false;
    }
    return true;
}

bool contains(const Array<RString>& names, const RString& name) {
    for (int i = 0; i < names.count(); ++i)
        if (names[i] == name) return true;
    return false;
}

QD_API_find_In classQuery(const RString& collection, const RString& keyQuery) {
    QD_API_find_In in;
    in.scope.insert(apiString(collection));
    in.keyQuery = apiString(keyQuery);
    in.languages.insert("en");
    return in;
}

// Removes the name from the set of classes being read however the read ends.
class ReadingGuard {
  public:
    ReadingGuard(SortedArray<RString>& reading, const RString& name)
        : reading_(reading), name_(name) {
        reading_.insert(name_);
    }
    ~ReadingGuard() { reading_.remove(name_); }
    ReadingGuard(const ReadingGuard&) = delete;
    ReadingGuard& operator=(const ReadingGuard&) = delete;

  private:
    SortedArray<RString>& reading_;
    RString name_;
};

}  // namespace

DC_ClassRepository_Server::DC_ClassRepository_Server(const QD_APIHolderPtr& api,
                                                     const RString& collection,
                                                     DC_ClassRepository* manager)
    : DC_ClassRepository(manager),
      api_(api),
      name_(RString("Server Repository (\"") + collection + "\")"),
      collection_(collection) {
    QD_ASSERT(api_.ok() && api_->api != nullptr,
              "DC_ClassRepository_Server::DC_ClassRepository_Server(): no api");
}

DC_ClassRepository_Server::~DC_ClassRepository_Server() = default;

bool DC_ClassRepository_Server::collection_exists_() {
    if (collectionFound_) return true;
    QD_API_object_In in;
    in.objectIdentifier = apiString(collection_);
    QD_API_object_Out out = api_->api->object(in);
    if (out.error.impl_().error() || out.object.count() == 0) {
        QD_TRACE(kTrace, "DC_ClassRepository_Server::collection_exists_(): no class collection "
                             << collection_.c_str());
        return false;
    }
    collectionObject_ = out.object;
    collectionFound_ = true;
    return true;
}

bool DC_ClassRepository_Server::isClassCollection_(const QD_API_Object& object) const {
    const Attributes& attributes = attributesOf(object);
    if (attributes.value(dc_GOid) == collection_) return true;
    const AttributeEntry* names = attributes.get(dc_Name);
    return names != nullptr && names->values().contains(collection_);
}

ErrorPrivate DC_ClassRepository_Server::findClass(const RString& name,
                                                  DC_ClassDefinitionPtr& result,
                                                  DC_ClassRepository*) {
    QD_TRACE(kTrace, "DC_ClassRepository_Server::findClass(" << name.c_str() << ")");
    result = DC_ClassDefinitionPtr();
    ErrorPrivate error;
    if (isBuiltinName(name) || !collection_exists_()) return error;
    if (!isPlainClassName(name)) {
        error.add(reason(14, name, collection_));
        return error;
    }
    if (reading_.contains(name)) {
        QD_TRACE(kTrace, "DC_ClassRepository_Server::findClass(): " << name.c_str()
                                                                    << " derives from itself");
        error.add(reason(15, name));
        return error;
    }

    const RString query = RString(kKeyQueryPrefix) + name;
    QD_TRACE(kTrace, "DC_ClassRepository_Server::findClass(): query " << query.c_str());
    QD_API_find_Out found = api_->api->find(classQuery(collection_, query));
    error.add(found.error.impl_());
    if (error.error()) {
        error.add(reason(1, name, collection_));
        return error;
    }
    QD_TRACE(kTrace,
             "DC_ClassRepository_Server::findClass(): " << found.objects.count() << " objects");
    if (found.objects.count() == 0) return error;
    if (found.objects.count() > 1) {
        error.add(reason(2, name, collection_));
        return error;
    }
    QD_API_Object classObject;
    found.objects.object(0, classObject);
    DC_ClassDefinitionPtr definition;
    {
        ReadingGuard guard(reading_, name);
        error.add(read_class_(classObject, name, definition));
    }
    if (error.error()) {
        error.add(reason(11, name));
        return error;
    }
    result = definition;
    return error;
}

ErrorPrivate DC_ClassRepository_Server::read_superclass_names_(const QD_API_Object& classObject,
                                                               const RString& name,
                                                               Array<RString>& names) {
    QD_API_ObjectArray parents;
    ErrorPrivate error =
        relatives(*api_->api, &QD_API::parents, classObject, reason(3, name), parents);
    if (error.error()) return error;
    QD_TRACE(kTrace, "DC_ClassRepository_Server::read_class_(): " << parents.count() << " parents");
    for (int i = 0; i < parents.count(); ++i) {
        QD_API_Object parent;
        parents.object(i, parent);
        if (isClassCollection_(parent)) {
            QD_TRACE(kTrace, "DC_ClassRepository_Server::read_class_(): root parent");
            continue;
        }
        if (!(attributesOf(parent).value(dc_CollectionType) == kDerived)) {
            error.add(reason(4, name, nameOrGOid(parent)));
            return error;
        }
        QD_API_ObjectArray owners;
        error.add(relatives(*api_->api, &QD_API::parents, parent,
                            reason(5, name, nameOrGOid(parent)), owners));
        if (error.error()) return error;
        if (owners.count() != 1) {
            error.add(reason(6, name, nameOrGOid(parent)));
            return error;
        }
        QD_API_Object owner;
        owners.object(0, owner);
        RString ownerClass;
        if (!attributesOf(owner).value(dc_QD_DC_ClassName, ownerClass)) {
            error.add(reason(7, name, nameOrGOid(owner)));
            return error;
        }
        // A superclass both named and reached through "Derived" is one
        // superclass: adding it twice would make commit refuse the class.
        if (!contains(names, ownerClass)) names.append(ownerClass);
    }
    return error;
}

ErrorPrivate DC_ClassRepository_Server::read_class_(const QD_API_Object& classObject,
                                                    const RString& name,
                                                    DC_ClassDefinitionPtr& result) {
    QD_TRACE(kTrace, "DC_ClassRepository_Server::read_class_(" << name.c_str() << ")");
    DC_ClassDefinitionPtr definition;
    Array<RString> superclassNames;
    ErrorPrivate error = DC_ClassDefinitionReader(name, &definition, &superclassNames)
                             .read(attributesOf(classObject));
    if (error.error()) return error;

    error.add(read_superclass_names_(classObject, name, superclassNames));
    if (error.error()) return error;
    if (superclassNames.count() == 0) superclassNames.append(dc_Object);

    for (int i = 0; i < superclassNames.count(); ++i) {
        const RString& superName = superclassNames[i];
        DC_ClassDefinitionPtr superclass;
        ErrorPrivate asked = manager()->findClass(superName, superclass, this);
        error.add(asked);
        if (asked.error()) continue;
        if (!superclass.ok()) {
            error.add(reason(8, name, superName));
            continue;
        }
        QD_TRACE(kTrace,
                 "DC_ClassRepository_Server::read_class_(): superclass " << superName.c_str());
        definition->add(superclass);
    }
    if (error.error()) return error;

    error.add(read_methods_(classObject, name, definition));
    if (error.error()) return error;

    QD_TRACE(kTrace, "DC_ClassRepository_Server::read_class_(): committing class " << name.c_str());
    error.add(definition->commit());
    if (!error.error()) result = definition;
    return error;
}

ErrorPrivate DC_ClassRepository_Server::read_methods_(const QD_API_Object& classObject,
                                                      const RString& name,
                                                      DC_ClassDefinitionPtr& definition) {
    QD_API_ObjectArray children;
    ErrorPrivate error =
        relatives(*api_->api, &QD_API::children, classObject, reason(9, name), children);
    if (error.error()) return error;
    QD_TRACE(kTrace,
             "DC_ClassRepository_Server::read_methods_(): " << children.count() << " children");
    for (int i = 0; i < children.count(); ++i) {
        QD_API_Object child;
        children.object(i, child);
        const Attributes& attributes = attributesOf(child);
        if (attributes.value(dc_CollectionType) == kDerived) continue;
        RString mimeType = attributes.value(dc_MimeType);
        mimeType.toLower();
        if (mimeType.length() < dc_methodMimeType.length() ||
            !(RString(mimeType.c_str(), dc_methodMimeType.length()) == dc_methodMimeType)) {
            QD_TRACE(kTrace, "DC_ClassRepository_Server::read_methods_(): skipping "
                                 << nameOrGOid(child).c_str());
            continue;
        }
        DC_MethodPtr method;
        ErrorPrivate read = DC_MethodReader_Server(api_, child, method).read();
        error.add(read);
        if (read.error()) {
            RString methodName = attributes.value(dc_QD_DC_MethodName);
            if (methodName.length() == 0) methodName = attributes.value(dc_GOid);
            error.add(reason(10, name, methodName));
            return error;
        }
        definition->add(method);
    }
    return error;
}

ErrorPrivate DC_ClassRepository_Server::visibleClasses(SortedArray<RString>& names) {
    QD_TRACE(kTrace, "DC_ClassRepository_Server::visibleClasses()");
    ErrorPrivate error;
    if (!collection_exists_()) return error;
    QD_API_find_In in = classQuery(collection_, RString(kKeyQueryPrefix) + "*");
    in.objectQuery = kVisibleQuery;
    QD_API_find_Out found = api_->api->find(in);
    error.add(found.error.impl_());
    if (error.error()) {
        error.add(reason(12));
        return error;
    }
    SortedArray<RString> visible;
    for (int i = 0; i < found.objects.count(); ++i) {
        QD_API_Object object;
        found.objects.object(i, object);
        RString className;
        if (attributesOf(object).value(dc_QD_DC_ClassName, className))
            visible.insert(className);
        else
            error.add(reason(13, dc_QD_DC_ClassName));
    }
    if (!error.error())
        for (int i = 0; i < visible.count(); ++i) names.insert(visible[i]);
    return error;
}
