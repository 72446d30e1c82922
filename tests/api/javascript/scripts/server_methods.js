// The server methods beyond retrieval and insertion, for both protocols:
// copy, link, move, lock, unlock, replace, the information methods,
// anchors, version control, configurations, progress reports and html.
// The test defines protocol, port, root (a collection) and manual (the
// bytes of an HTML manual page), and runs server_helpers.js first. The
// script's value is "ok" or the list of what went wrong.

var s = new QD_API_Server({host: "127.0.0.1", port: port, protocol: protocol});
succeeded(s.identify({username: "alice", password: "secret"}), "identify");

function collection(name, parent) {
    return idOf(succeeded(s.insertCollection({object: object({Name: name, Title: "en:" + name}),
                                              parentidentifier: parent}),
                          "insertCollection " + name).object);
}
function document(name, parent, type, text) {
    return idOf(succeeded(s.insertDocument({
        object: object({Name: name, Title: "en:" + name, DocumentType: "text", MimeType: type}),
        parentidentifier: parent, content: new QD_API_Content(text)}), "insertDocument " + name).object);
}
// The global id of an object, as an anchor's destination names it.
function globalIdOf(id) {
    return protocol == "QDTP" ? id : String(s.object({objectidentifier: id}).object.GOid);
}
// The identifiers (as idOf gives them) of an object array.
function ids(objects) {
    var out = [];
    for (var i = 0; i < objects.length; ++i) out.push(idOf(objects[i]));
    return out.sort().join(",");
}
function parentsOf(id) {
    return ids(succeeded(s.parents({objectidentifier: id}), "parents of " + id).objects);
}
function childrenOf(id) {
    return ids(succeeded(s.children({objectidentifier: id}), "children of " + id).objects);
}

var top = collection("methods", root);
var a = collection("ma", top);
var b = collection("mb", top);
var doc = document("mdoc", a, "text/plain", "first text");

// copy (of a document of its own: the copy keeps its name), link, move
var original = document("mcopied", a, "text/plain", "copied text");
var copied = succeeded(s.copy({objectidentifier: original, destinationparentidentifier: b}), "copy").object;
check(copied instanceof QD_API_Object, "copy returns the copy");
check(childrenOf(b).split(",").length == 1, "the copy is in its collection: " + childrenOf(b));
succeeded(s.link({objectidentifier: doc, destinationparentidentifier: b}), "link");
check(parentsOf(doc) == [a, b].sort().join(","), "linked into a second collection: " + parentsOf(doc));
succeeded(s.move({objectidentifier: doc, sourceparentidentifier: b, destinationparentidentifier: top}), "move");
check(parentsOf(doc) == [a, top].sort().join(","), "moved from b to top: " + parentsOf(doc));

// lock and unlock
succeeded(s.lock({objectidentifier: doc}), "lock");
succeeded(s.unlock({objectidentifier: doc}), "unlock");

// replace with new content, read back
var replaced = succeeded(s.replace({objectidentifier: doc,
                                    object: object({Name: "mdoc", Title: "en:Replaced", DocumentType: "text",
                                                   MimeType: "text/plain"}),
                                    content: new QD_API_Content("second text")}), "replace");
check(replaced.object instanceof QD_API_Object, "replace returns the object");
var text = succeeded(s.content({objectidentifier: doc}), "content after replace").content.read(-1);
check(text == "second text", "the replaced content reads back: " + text);
var title = succeeded(s.object({objectidentifier: doc}), "object after replace").object.Title;
check(String(title).indexOf("Replaced") >= 0, "the replaced title reads back: " + title);

// information
var info = succeeded(s.info(), "info");
check(Object.keys(info).join() == "error,typeinfo,languages,customidx,systemidx", "info's keys");
check(Array.isArray(info.languages) && info.languages.length > 0, "info gives the languages");
check(Array.isArray(info.customidx) && Array.isArray(info.systemidx), "info gives the index lists");
check(info.typeinfo instanceof QD_API_Object, "info gives the type information");
var me = s.user({attributeselector: ["Name"]});
check(Object.keys(me).join() == "error,object", "user gives an object");
check(succeeded(s.serverList(), "serverList").objects.length > 0, "serverList lists servers");
var statistics = ["qdStat", "dcStat", "dbStat", "ftStat", "userlist"];
for (var i = 0; i < statistics.length; ++i) {
    var st = s[statistics[i]]();
    check(st && st.error instanceof QD_API_Error && (st.object || st.objects),
          statistics[i] + " returns its result");
}

// anchors: insertAnchor, then the three navigation methods
var target = document("mtarget", a, "text/plain", "target");
var anchor = succeeded(s.insertAnchor({object: object({Name: "manchor", Position: "0 5", TAnchor: "Src"}),
                                       documentidentifier: doc, destinationidentifier: globalIdOf(target)}),
                       "insertAnchor").object;
var anchorId = idOf(anchor);
var sources = succeeded(s.srcsOfDst({objectidentifier: target}), "srcsOfDst").objects;
check(ids(sources) == anchorId, "srcsOfDst finds the anchor: " + ids(sources));
var holder = succeeded(s.objectByAnchor({objectidentifier: anchorId}), "objectByAnchor").object;
check(idOf(holder) == doc, "objectByAnchor gives the document: " + idOf(holder));
var destination = succeeded(s.dstOfSrcAnchor({objectidentifier: anchorId}), "dstOfSrcAnchor").object;
check(idOf(destination) == target, "dstOfSrcAnchor gives the target: " + idOf(destination));

// version control: a forced check-in (mode 2) puts the document under
// version control; then check out, check in, history, revert
var CHECKIN_FORCED = 2;
succeeded(s.checkIn({objectidentifier: doc, comment: "first", mode: CHECKIN_FORCED}), "first checkIn");
succeeded(s.checkOut({objectidentifier: doc}), "checkOut");
succeeded(s.checkIn({objectidentifier: doc, comment: "second"}), "checkIn");
var versions = succeeded(s.history({objectidentifier: doc}), "history").objects;
var numbers = [];
for (var v = 0; v < versions.length; ++v)
    numbers.push(String(protocol == "QDTP" ? versions[v].Version : versions[v].QD_Version));
numbers.sort();
check(numbers.length >= 2, "history lists the versions: " + numbers.join());
succeeded(s.revert({objectidentifier: doc, version: numbers[0]}), "revert to " + numbers[0]);

// configurations, and the progress of saving one
var saved = succeeded(s.saveConfiguration({objectidentifier: top, version: "1.0", comment: "all"}),
                      "saveConfiguration");
check(typeof saved.progressidentifier == "string", "saveConfiguration gives a progress id");
var savedProgress = s.getProgress({progressidentifier: saved.progressidentifier});
check(Object.keys(savedProgress).join() == "error,progress,progressmessage",
      "getProgress on the configuration's progress id");

// progress reports
var started = succeeded(s.startProgress(), "startProgress");
var pid = started.progressidentifier;
check(typeof pid == "string" && pid.length > 0, "startProgress gives an id");
succeeded(s.setProgress({progressidentifier: pid, progress: object({Done: "40"})}), "setProgress");
var progress = succeeded(s.getProgress({progressidentifier: pid}), "getProgress");
check(progress.progress.Done == "40", "getProgress reads what was set: " + progress.progress.Done);
check(progress.progressmessage instanceof QD_API_Error, "getProgress gives the message");
succeeded(s.endProgress({progressidentifier: pid}), "endProgress");

// html of a real manual page, and of an object that is not there
var page = document("manual.html", a, "text/html", manual);
var html = succeeded(s.html({objectidentifier: page}), "html");
check(html.error.length == 0, "a successful html has no reasons");
check(html.doctype.indexOf("<!DOCTYPE HTML PUBLIC ") == 0, "html gives the doctype: " + html.doctype);
check(/<title>Introduction/i.test(html.head), "html gives the head: " + html.head.length);
check(html.body.indexOf("libffi") >= 0 && !/<\/?body/i.test(html.body), "html gives the body");
check(html.bodyattributes == 'lang="en" ', "html gives the body attributes: " + html.bodyattributes);
var missing = s.html({objectidentifier: protocol == "QDTP" ? "0x0fffffff" : "no-such-page"});
check(missing.error.error(), "html of a missing object reports an error");
check(missing.head + missing.doctype + missing.body + missing.bodyattributes === "",
      "html of a missing object gives four empty strings");

failures.length ? failures.join("\n") : "ok";
