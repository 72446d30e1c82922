"""The find fixture of the native module (--find, --find-hits N): objects
for key queries, full-text queries in two languages and object filters.

  0x2000..0x2002  "Keyword=en:alpha", Author key0..key2, Size 10, 20, 30,
                  TimeCreated 1999/03/01, 1999/06/01, 1999/09/01 00:00:00;
                  0x2001 also holds "zebra" among 99 filler words (found by
                  both queries, weight 1/100)
  0x3000..0x3031  fifty documents ft0..ft49 (Author ft<i>, Size i): the text
                  "zebra" and i filler words, so the weight of ft<i> in "en"
                  is 1/(i+1): ft0 1, ft1 1/2, ft2 1/3 ...
  "de" texts      0x3031 (ft49) "zebra" (weight 1) and 0x3000 (ft0)
                  "zebra x" (1/2); the other documents have no German text
  0x4001          the collection "findscope", which holds 0x2000 and 0x3001
  0x5000..0x5003  "Keyword=en:gamma", names dup0..dup3, with global ids:
                  0x5001's maps to 0x5000 (a second copy of that object),
                  0x5002's to itself (and it is a shortcut to "key0"),
                  0x5003's to nothing the id map knows

--find-hits N adds N objects 0x100000.. with "Keyword=en:bulk", the text "yak"
and i % 50 filler words, and a GOid that the id map maps back to each object
(one MAPID per object found).
"""

KEY_IDS = (0x2000, 0x2001, 0x2002)
FULL_TEXT_FIRST = 0x3000
FULL_TEXT_COUNT = 50
BULK_FIRST = 0x100000
LOCAL_SERVER = 0x7F000001


def install(store, hits=0):
    for n, object_id in enumerate(KEY_IDS):
        store.records[object_id] = [
            "Type=Document", "DocumentType=text", "Name=key%d" % n, "Keyword=en:alpha",
            "Author=key%d" % n, "Size=%d" % (10 * (n + 1)),
            "TimeCreated=1999/%02d/01 00:00:00" % (3 * (n + 1)),
            "Title=en:Key %d" % n]
        store.documents.add(object_id)
    store.texts[0x2001] = " ".join(["zebra"] + ["x"] * 99)
    for i in range(FULL_TEXT_COUNT):
        object_id = FULL_TEXT_FIRST + i
        store.records[object_id] = [
            "Type=Document", "DocumentType=text", "Name=ft%d" % i, "Author=ft%d" % i,
            "Size=%d" % i]
        store.documents.add(object_id)
        store.texts[object_id] = " ".join(["zebra"] + ["x"] * i)
    store.language_texts = {"de": {FULL_TEXT_FIRST + 49: "zebra",
                                   FULL_TEXT_FIRST: "zebra x"}}
    store.records[0x4001] = ["Type=Document", "DocumentType=collection", "Name=findscope"]
    store.collections[0x4001] = [0x2000, FULL_TEXT_FIRST + 1]
    for n in range(4):
        store.records[0x5000 + n] = ["Type=Document", "DocumentType=text", "Name=dup%d" % n,
                                     "Keyword=en:gamma"]
        store.documents.add(0x5000 + n)
    store.records[0x5001].append("GOid=0x%08x 0x00005000" % LOCAL_SERVER)
    store.records[0x5002].append("GOid=0x%08x 0x00005002" % LOCAL_SERVER)
    store.records[0x5002].append("QD_ShortcutID=key0")
    store.records[0x5003].append("GOid=0x0a0a0a0a 0x00005003")
    store.id_map[(LOCAL_SERVER, 0x5000)] = 0x5000
    store.id_map[(LOCAL_SERVER, 0x5002)] = 0x5002
    for i in range(hits):
        object_id = BULK_FIRST + i
        store.records[object_id] = [
            "Type=Document", "DocumentType=text", "Name=bulk%d" % i, "Keyword=en:bulk",
            "GOid=0x%08x 0x%08x" % (LOCAL_SERVER, object_id)]
        store.id_map[(LOCAL_SERVER, object_id)] = object_id
        store.texts[object_id] = " ".join(["yak"] + ["x"] * (i % 50))
