#include "common/server/htmltagtable.h"

namespace {

// The rows hold their texts rather than pointers to them, so that the table
// is constant data that a position-independent program need not relocate
// (and so copy) at every start. A longer text than a field holds does not
// compile.
struct AttrRow {
    char name[13];
    int type;
    char addInfo1[11];
    char addInfo2[10];
};

struct TagRow {
    char name[12];
    int contentMode;
    int kind;
    bool keepTag;
    AttrRow attrs[6];  // ends at the first row with an empty name
};

const TagRow kRows[] = {
    {"A",
     5,
     3,
     false,
     {{"HREF", 0, "src", ""},
      {"XLINK:HREF", 0, "src", ""},
      {"NAME", 0, "dest", ""},
      {"REL", 2, "HREF", ""},
      {"QD_REM_ATTRS", 3, "HtmlAttr", "HREF"}}},
    {"IMG",
     0,
     4,
     true,
     {{"LOWSRC", 0, "intag", ""},
      {"SRC", 0, "intag", ""},
      {"USEMAP", 0, "intag", ""},
      {"QD_REM_ATTRS", 4, "", ""}}},
    {"AREA",
     5,
     4,
     true,
     {{"HREF", 0, "intag", ""}, {"TARGET", 5, "HtmlAttr", "HREF"}, {"QD_REM_ATTRS", 4, "", ""}}},
    {"BASE", 5, 5, false, {{"HREF", 0, "", ""}, {"TARGET", 3, "", ""}}},
    {"BODY",
     5,
     1,
     false,
     {{"BACKGROUND", 0, "background", ""}, {"QD_REM_ATTRS", 3, "Body", "QD_OBJECT"}}},
    {"FRAME", 5, 4, true, {{"SRC", 0, "intag", ""}, {"QD_REM_ATTRS", 4, "", ""}}},
    {"FORM",
     5,
     4,
     true,
     {{"ACTION", 0, "intag", ""},
      {"TARGET", 5, "HtmlAttr", "ACTION"},
      {"QD_REM_ATTRS", 4, "", ""}}},
    {"INPUT", 5, 4, true, {{"SRC", 0, "intag", ""}, {"QD_REM_ATTRS", 4, "", ""}}},
    {"LINK", 0, 6, false, {{"HREF", 0, "htmllink", ""}, {"QD_REM_ATTRS", 3, "HtmlAttr", "HREF"}}},
    {"META",
     0,
     7,
     false,
     {{"CHARSET", 3, "", ""},
      {"CONTENT", 3, "", ""},
      {"HTTP-EQUIV", 3, "", ""},
      {"NAME", 3, "", ""}}},
    {"EMBED",
     5,
     4,
     true,
     {{"PLUGINSPACE", 0, "intag", ""}, {"SRC", 0, "intag", ""}, {"QD_REM_ATTRS", 4, "", ""}}},
    {"SCRIPT", 1, 13, true, {}},
    {"FRAMESET", 5, 2, true, {}},
    {"NOFRAMES", 5, 15, true, {}},
    {"STYLE", 1, 14, true, {}},
    {"DOCTYPE", 0, 8, false, {{"HTML", 3, "", ""}, {"PUBLIC", 3, "", ""}}},
    {"HEAD", 0, 11, false, {}},
    {"HTML", 0, 0, false, {}},
    {"PLAINTEXT", 1, 9, true, {}},
    {"PRE", 4, 9, true, {}},
    {"TITLE", 3, 12, false, {}},
    {"XMP", 1, 9, true, {}},
    // Raw text to a browser, shown as written (TEXTAREA, NOEMBED) or never
    // read as markup of the page (IFRAME's fallback, TEMPLATE's inert
    // content): their links are no links of the page.
    {"IFRAME", 1, 9, true, {}},
    {"NOEMBED", 1, 9, true, {}},
    {"TEMPLATE", 1, 9, true, {}},
    {"TEXTAREA", 1, 9, true, {}},
    {"IGNORED", 5, 9, true, {}},
};

}  // namespace

HTMLTagTable::HTMLTagTable() {
    for (const TagRow& row : kRows) {
        AttrInfoArray* attrs = new AttrInfoArray;
        for (const AttrRow& attr : row.attrs) {
            if (attr.name[0] == '\0') break;
            attrs->add(attr.name, attr.type, attr.addInfo1, attr.addInfo2);
        }
        add(row.name, attrs, row.contentMode, row.kind, row.keepTag);
    }
}

HTMLTagTable::~HTMLTagTable() {
    for (int i = 0; i < count(); ++i) delete (*this)[i].attrInfos;
}

const HTMLTagTable& HTMLTagTable::shared() {
    static const HTMLTagTable table;
    return table;
}
