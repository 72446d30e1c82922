"""The server-pool fixture of the native module (--pool): what name
resolution meets beyond the plain store.

  0x100          the root collection also carries the name "/"
  0x101          versions 1.0 0x301, 1.1 0x302 and 1.8 0x303; GOid 0x7f000001 0x00000101
  0x104          also a member of the null collection 0 (a parent list with 0);
                 MAPID maps 0xabcdef01 0x00000002 to it
  0x301..0x303   the records of 0x101's versions (QD_Version=1.0 ...)
  0x500          "remote-ok": RemoteID 0x00000001 0x00000002, which MAPID maps
  0x501          "remote-down": RemoteID 0x0a000001 0x00000009, which MAPID cannot map
  0x600..0x608   server objects, by UServer address:
                   10.0.0.1 DOWN (OHName alpha)      10.0.0.2 FORCED_DOWN
                   10.0.0.3 UP, pool scope DISABLED (OHName gamma)
                   10.0.0.5 twice                    10.0.0.6 state WEIRD
                   10.0.0.7 UP                       10.0.0.8 DOWN and scope DISABLED
                 10.0.0.4 has none.

Retrieve requests with the access flag (2) and object statistics add
"QD_EffectiveAccess=rw" and "QD_UserLock=none" to 0x101 and 0x104.
"""

SERVERS = {
    0x600: ["UServer=10.0.0.1", "QD_ServerState=DOWN", "OHName=alpha"],
    0x601: ["UServer=10.0.0.2", "QD_ServerState=FORCED_DOWN"],
    0x602: ["UServer=10.0.0.3", "QD_ServerState=UP", "QD_PoolScope=DISABLED",
            "OHName=gamma"],
    0x603: ["UServer=10.0.0.5"],
    0x604: ["UServer=10.0.0.5"],
    0x605: ["UServer=10.0.0.6", "QD_ServerState=WEIRD"],
    0x606: ["UServer=10.0.0.7", "QD_ServerState=UP", "QD_PoolScope=ENABLED"],
    0x607: ["UServer=10.0.0.8", "QD_ServerState=DOWN", "QD_PoolScope=DISABLED"],
}

ACCESS = "QD_EffectiveAccess=rw\nQD_UserLock=none\n"


def install(store):
    store.records[0x100].append("Name=/")
    store.records[0x101].append("GOid=0x7f000001 0x00000101")
    store.records[0x104].append("GOid=0x7f000001 0x00000104")
    store.versions.by_document[0x101][(1, 8)] = 0x303
    store.collections[0] = [0x104]
    store.id_map[(0xABCDEF01, 2)] = 0x104
    for (major, minor), version in store.versions.by_document[0x101].items():
        store.records[version] = ["Type=Document", "DocumentType=text", "Name=a",
                                  "QD_Version=%d.%d" % (major, minor)]
    store.records[0x500] = ["Type=Document", "DocumentType=text", "Name=remote-ok",
                            "RemoteID=0x00000001 0x00000002"]
    store.records[0x501] = ["Type=Document", "DocumentType=text", "Name=remote-down",
                            "RemoteID=0x0a000001 0x00000009"]
    store.documents.update({0x500, 0x501})
    for object_id, lines in SERVERS.items():
        store.records[object_id] = ["Type=ServerObject"] + lines
    store.access = {0x101: ACCESS, 0x104: ACCESS}
