#ifndef QD_TOOLS_QDUPLOAD_APIINSLISTS_H
#define QD_TOOLS_QDUPLOAD_APIINSLISTS_H

#include <memory>

#include "api/cplusplus/public/qd_api.h"
#include "common/server/attributes.h"
#include "common/utils/plainfile.h"
#include "common/utils/str.h"

// What the three inserters of qdupload share: the connection, the language,
// the parent, the creation time, the object to replace, and the three
// attribute lists from which the final list is made: the attributes to
// insert (what the walk collected), the side file's attributes, and the
// overriding attributes, whose names win over the side file. A value added
// under a name the list holds joins that name's set of values.
class APIInsLists {
  public:
    explicit APIInsLists(QD_API* connection) : connection_(connection) {}
    APIInsLists(const APIInsLists&) = delete;
    APIInsLists& operator=(const APIInsLists&) = delete;

    void addAttributes(const Attributes& list) { addList(attributes_, list); }
    void addAttributes(const RString& record);
    void addSideAttributes(const Attributes& list) { addList(side_, list); }
    void addSideAttributes(const RString& record);
    void addOverrideAttributes(const Attributes& list) { addList(override_, list); }
    void addOverrideAttributes(const RString& record);

    void setLanguage(const RString& language) { language_ = language; }
    const RString& language() const { return language_; }
    void setTimeCreated(const RString& time) { timeCreated_ = time; }
    // One "Title" value, by the title rule, into the attributes to insert.
    void setTitle(const RString& title);
    // Keeps a copy; the inserter then replaces that object.
    void setObject(const QD_API_Object& object) { replacing_.reset(new QD_API_Object(object)); }
    // The file whose content flush sends, opened when it was judged: read
    // through it, not through its name, which another user may have given
    // to a FIFO since. Without one flush opens the path it is given.
    void setContent(const PlainFilePtr& file) { content_ = file; }

  protected:
    static void addList(Attributes& to, const Attributes& list);
    // The identified user's name (its first "UName"); empty when the
    // question fails, with its error in error when one is given.
    RString userName(QD_API_Error* error = nullptr) const;
    // Looks the named collection up; its GOid becomes the parent. The
    // lookup's error when it fails.
    QD_API_Error lookUpParent(const RString& name);
    // The side file's attributes join those to insert: its title by the
    // title rule, and none of a name the overriding list holds.
    void mergeSideAttributes();
    // The replacement of the object handed over with setObject: the
    // attributes to insert over the object's own, its author kept only on
    // request.
    QD_API_replace_In replaceRequest(bool keepAuthor);
    // The content to send: the file set by setContent, from its start, or
    // else the file at path.
    QD_API_Content contentOf(const RString& path) const;

    QD_API* connection_;
    RString language_ = "en";
    RString parent_;
    RString timeCreated_;
    std::unique_ptr<QD_API_Object> replacing_;
    Attributes attributes_;
    Attributes side_;
    Attributes override_;
    PlainFilePtr content_;
};

#endif
