// One script for both protocols. The test defines: protocol ("ODCSP" or
// "QDTP"), port, deadPort (nothing listens there) and root (a collection),
// and runs server_helpers.js first. The script's value is "ok" or the list
// of what went wrong.

// An unreachable server: the failure comes back in error and the script goes on.
var dead = new QD_API_Server({host: "127.0.0.1", port: deadPort, protocol: protocol});
check(dead.object({objectidentifier: root}).error.error(), "unreachable port reports an error");

var s = new QD_API_Server({host: "127.0.0.1", port: port, protocol: protocol});
check(s.identify({username: "alice", password: "wrong"}).error.error(),
      "a refused identify reports an error");
succeeded(s.identify({username: "alice", password: "secret"}), "identify");

var folder = idOf(succeeded(s.insertCollection({
    object: object({Name: "scripts", Title: "en:Scripts"}), parentidentifier: root}),
    "insertCollection").object);
check(typeof folder == "string" && folder.length > 0, "the collection has an id");

var bytes = "line one\n\0\xff\x80 end\r\n";
var doc = idOf(succeeded(s.insertDocument({
    object: object({Name: "doc1", Title: "en:Doc", DocumentType: "text", MimeType: "text/plain"}),
    parentidentifier: folder, content: new QD_API_Content(bytes)}), "insertDocument").object);

var read = succeeded(s.object({objectidentifier: doc, attributeselector: ["Name", "Title"]}), "object");
check(read.object.Name == "doc1", "object reads the name back: " + read.object.Name);
var kids = succeeded(s.children({objectidentifier: folder}), "children").objects;
check(kids.length == 1 && kids[0].Name == "doc1", "children of the new collection: " + kids.length);
var text = succeeded(s.content({objectidentifier: doc}), "content").content.read(-1);
check(text === bytes, "content byte for byte: " + escape(text));

for (var i = 0; i < 250; ++i)
    succeeded(s.insertCollection({object: object({Name: "bulk" + i, Author: "bulk"}), parentidentifier: folder}),
              "insert bulk" + i);

var seen = {};
var count = 0;
var pages = 0;
var start = 0;
for (;;) {
    var page = succeeded(s.find({languages: ["en"], keyquery: "Author=bulk", startIndex: start,
                                 numberOfObjectsToGet: 100}), "find from " + start);
    ++pages;
    for (var j = 0; j < page.objects.length; ++j) {
        var name = page.objects[j].Name;
        if (!seen[name]) ++count;
        seen[name] = true;
    }
    if (page.more == 0 || pages > 10) break;
    check(page.endIndex > start, "endIndex moves on: " + page.endIndex);
    start = page.endIndex;
}
check(count == 250, "find pages over 250 objects: " + count + " in " + pages + " pages");
check(pages == 3, "three pages of at most 100: " + pages);

succeeded(s.remove({objectidentifier: doc, parentidentifier: folder}), "remove");
var after = succeeded(s.children({objectidentifier: folder}), "children after remove").objects;
var still = false;
for (var k = 0; k < after.length; ++k) still = still || after[k].Name == "doc1";
check(!still, "the removed document is gone from its collection");

failures.length ? failures.join("\n") : "ok";
