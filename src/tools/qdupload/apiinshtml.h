#ifndef QD_TOOLS_QDUPLOAD_APIINSHTML_H
#define QD_TOOLS_QDUPLOAD_APIINSHTML_H

#include "common/server/uri.h"
#include "common/utils/sortedarray.h"
#include "tools/qdupload/apiinslists.h"

// Puts one HTML file on the server as an HTML document: the file is the
// content, a new document is marked "text/html", and the base URL and
// language go along as the parameters "HTML_Base" and "HTML_Language", from
// which the client API stores the links as anchors. The attributes that the
// HTML insertion works out itself never come from the lists.
//
// flush consumes nothing: a retry after a failure sends the same names and
// attributes as the first attempt, so a retried insertion never makes a
// nameless document.
class APIInsHTML : public APIInsLists {
  public:
    explicit APIInsHTML(QD_API* connection) : APIInsLists(connection) {}
    virtual ~APIInsHTML() = default;

    void setParent(const RString& parent) { parent_ = parent; }
    void setRights(const RString& rights) { rights_ = rights; }
    // First line the title (an optional language code and ":" in front),
    // further lines object record lines.
    void setHeadText(const RString& text) { headText_ = text; }
    void setDefaultTitle(const RString& title) { defaultTitle_ = title; }
    void setNames(const SortedArray<RString>& names) { names_ = names; }
    void setKeywords(const SortedArray<RString>& keywords) { keywords_ = keywords; }
    void setHtmlBase(const RString& base) { htmlBase_ = base; }
    void setShowOnly(bool on) { showOnly_ = on; }
    bool showOnly() const { return showOnly_; }
    void setTimeOpen(const RString& time) { timeOpen_ = time; }
    void setTimeExpire(const RString& time) { timeExpire_ = time; }
    void setNoUrlName(bool on) { noUrlName_ = on; }
    void setCheckout(bool on) { checkout_ = on; }
    void setCheckin(bool on) { checkin_ = on; }
    void setForcedCheckin(bool on) { forcedCheckin_ = on; }

    void addAttribute(const AttributeEntry& entry) { attributes_.insert(entry); }
    void addAttribute(const RString& name, const RString& value) { attributes_.add(name, value); }
    void setAttributes(const Attributes& list) { attributes_ = list; }
    void setAttributes(const RString& record) { attributes_ = Attributes::parse(record); }
    using APIInsLists::addOverrideAttributes;
    using APIInsLists::addSideAttributes;
    void addSideAttribute(const AttributeEntry& entry) { side_.insert(entry); }
    void addSideAttribute(const RString& name, const RString& value) { side_.add(name, value); }
    void addOverrideAttribute(const AttributeEntry& entry) { override_.insert(entry); }
    void addOverrideAttribute(const RString& name, const RString& value) {
        override_.add(name, value);
    }

    // The base URL, which is also the document URL until setURL; reason 5
    // when it does not parse.
    QD_API_Error setBase(const RString& url);
    // The document URL, relative to the base; reason 6 when it does not parse.
    QD_API_Error setURL(const RString& url);

    // Inserts or replaces the document with the file at path as content.
    // The uploader's reasons: 2 parent not found, 7 the document to replace
    // cannot be fetched, 8 replacement refused, 9 insertion refused; in
    // show-only mode nothing is sent and the one reason (0, 1) quotes the
    // attribute record that would have been sent.
    virtual QD_API_Error flush(const RString& path);

    // The attributes the HTML insertion works out itself.
    static const SortedArray<RString>& managedNames();

  private:
    Attributes headAttributes_();
    QD_API_Object parameters_(bool replacing) const;
    QD_API_Error replace_(Attributes list, const RString& user, const RString& path);
    QD_API_Error insert_(Attributes list, const RString& path);
    int replaceMode_() const;

    RString rights_;
    RString headText_;
    RString defaultTitle_;
    SortedArray<RString> names_;
    RString htmlBase_;
    bool showOnly_ = false;
    RString title_;
    RString timeOpen_;
    RString timeExpire_;
    SortedArray<RString> keywords_;
    bool noUrlName_ = false;
    bool checkout_ = false;
    bool checkin_ = false;
    bool forcedCheckin_ = false;
    URI documentUrl_;
    URI baseUrl_;
};

#endif
