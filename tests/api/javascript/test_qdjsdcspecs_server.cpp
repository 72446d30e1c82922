// The value classes of document classes on what the loopback test server
// stores: a class read through QD_DC_API_Server, its members and inherited
// methods, and parameter lists filled from an instance.

#include <gtest/gtest.h>

#include "storeserver_fixture.h"

namespace {

// 0x500 the class collection with Folder (a Collection with the public
// members title and size); 0x510 "home" holds the Folder 0x520 "box".
const char* const kStore = R"json({
  "records": {
    "0x500": ["Type=Document", "GOid=0x7f000001 0x00000500", "DocumentType=collection",
              "Name=qd_documentclasses"],
    "0x502": ["Type=Document", "GOid=0x7f000001 0x00000502", "DocumentType=collection",
              "ContainerType=class", "Name=Folder", "QD_DC_ClassName=Folder",
              "QD_DC_SuperClass=Collection",
              "QD_DC_Member=(Type: string)(Name: title)(Access: public)",
              "QD_DC_Member=(Type: integer)(Name: size)(Access: public)"],
    "0x510": ["Type=Document", "GOid=0x7f000001 0x00000510", "DocumentType=collection",
              "Name=home"],
    "0x520": ["Type=Document", "GOid=0x7f000001 0x00000520", "DocumentType=collection",
              "Name=box", "QD_DC_InstanceOf=Folder", "DC_title=Letters", "DC_size=1"]
  },
  "collections": {"0x500": ["0x502"], "0x502": [], "0x510": ["0x520"], "0x520": []},
  "id-map": {"0x7f000001 0x00000500": "0x500", "0x7f000001 0x00000502": "0x502",
             "0x7f000001 0x00000510": "0x510", "0x7f000001 0x00000520": "0x520"}
})json";

class DCSpecsServerTest : public qdtest::StoreServerTest {
  protected:
    void SetUp() override { startStoreServer(kStore); }
};

TEST_F(DCSpecsServerTest, StoredClassesAndDefaultsFilledFromAnInstance) {
    EXPECT_EQ(runScript("dcspecs_server.js"), "ok");
}

}  // namespace
