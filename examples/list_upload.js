#!/usr/bin/env qdjs
// Lists what an upload stored on the loopback test server, from the
// server's log (one JSON object a line) on standard input: every collection
// and document inserted, every name added and every link made.
var objects = 0, anchors = 0;
for (var line = readln(); line !== ""; line = readln()) {
    var entry = JSON.parse(line);
    if (entry.event === "insert") {
        if (entry.parameters !== undefined && entry.parameters.indexOf("Doc=") === 0) {
            anchors++;
            continue;
        }
        var fields = {};
        entry.record.split("\n").forEach(function (pair) {
            var equals = pair.indexOf("=");
            if (equals > 0 && fields[pair.substring(0, equals)] === undefined)
                fields[pair.substring(0, equals)] = pair.substring(equals + 1);
        });
        var kind = fields.DocumentType === "collection" ? "collection" : "document  ";
        print(kind, fields.Name, fields.DocumentType === "collection" ? "" :
              "(" + fields.DocumentType + (fields.MimeType ? ", " + fields.MimeType : "") + ")");
        objects++;
    } else if (entry.event === "change") {
        print("changed   ", "0x" + entry.id.toString(16), entry.command.replace(/\n/g, " ").trim());
    } else if (entry.event === "move" && entry.move === 0) {
        print("linked    ", entry.ids.map(function (id) { return "0x" + id.toString(16); }).join(" "),
              "into 0x" + entry.target.toString(16));
    }
}
print(objects + " objects and " + anchors + " anchors arrived");
