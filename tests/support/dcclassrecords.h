#ifndef QD_TESTS_SUPPORT_DCCLASSRECORDS_H
#define QD_TESTS_SUPPORT_DCCLASSRECORDS_H

// The document classes the server tests store: entries of a store's
// "records" object for the loopback test server. 0x500 is the class
// collection "qd_documentclasses" with the classes Titled (0x501, a
// Collection with the public member title) and Folder (0x502, a Titled with
// the public member size). A store lists them in "collections" and
// "id-map" itself, beside its own objects.

namespace qdtest {

constexpr const char DC_CLASS_RECORDS[] = R"json(
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x501": ["Type=Document", "GOid=0x7f000001 0x00000501", "DocumentType=collection",
              "ContainerType=class", "Name=Titled", "QD_DC_ClassName=Titled",
              "QD_DC_SuperClass=Collection",
              "QD_DC_Member=(Type: string)(Name: title)(Access: public)"],
    "0x502": ["Type=Document", "GOid=0x7f000001 0x00000502", "DocumentType=collection",
              "ContainerType=class", "Name=Folder", "QD_DC_ClassName=Folder",
              "QD_DC_SuperClass=Titled",
              "QD_DC_Member=(Type: integer)(Name: size)(Access: public)"])json";

}  // namespace qdtest

#endif
