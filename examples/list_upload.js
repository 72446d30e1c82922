#!/usr/bin/env qdjs
// Lists what an upload stored: walks the server's collections from the root
// collection down and prints each collection and document with its type.
// A collection it cannot list is named with the reasons; the script then
// ends with status 1.
//   qdjs list_upload.js -port 4180 [-host 127.0.0.1] [-root /]
var host = "127.0.0.1", port = 418, root = "/";
var parser = new OptionParser(argv, {"-host": 1, "-port": 2, "-root": 3});
while (parser.more()) {
    switch (parser.option()) {
        case 1: host = parser.parameter(); break;
        case 2: port = parseInt(parser.parameter(), 10); break;
        case 3: root = parser.parameter(); break;
    }
}

function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].description("en"));
    return out.join("; ");
}

var server = new QD_API_Server(host, port);
var collections = 0, documents = 0;

// The native client names objects by Name; the global id tells a collection
// reached twice (through a second name) from a new one.
var seen = {};
var unlisted = 0;
function walk(name, depth) {
    var listing = server.children({objectidentifier: name,
                                   attributeselector: ["Name", "DocumentType", "MimeType", "GOid"]});
    if (listing.error.error()) {
        writelnError("children of " + name + ": " + reasons(listing.error));
        unlisted++;
        return false;
    }
    var indent = new Array(depth + 1).join("  ");
    for (var i = 0; i < listing.objects.length; ++i) {
        var o = listing.objects[i];
        if (o.DocumentType == "collection") {
            var again = seen[o.GOid];
            print(indent + o.Name + "/" + (again ? "  (again)" : ""));
            if (again) continue;
            seen[o.GOid] = true;
            collections++;
            walk(o.Name, depth + 1);
        } else {
            print(indent + o.Name + "  (" + o.DocumentType + (o.MimeType ? ", " + o.MimeType : "") + ")");
            documents++;
        }
    }
    return true;
}

print(root);
// Nothing is counted when the root cannot be listed.
if (!walk(root, 1)) exit(1);
print(collections + " collections and " + documents + " documents arrived");
if (unlisted > 0) exit(1);
