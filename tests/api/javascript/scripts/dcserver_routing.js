// Client API operations through QD_DC_API_Server: each step is one function
// that the test calls while it watches the server's log. s goes through the
// document classes unless raw, p is a plain QD_API_Server on the same
// server. The test defines port. A step gives "ok" or what went wrong.

var ids = {
    home: "0x7f000001 0x00000510", box: "0x7f000001 0x00000520",
    letter: "0x7f000001 0x00000521", tray: "0x7f000001 0x00000522",
    shelf: "0x7f000001 0x00000530", crate: "0x7f000001 0x00000540",
    note: "0x7f000001 0x00000541", bin: "0x7f000001 0x00000542",
    chest: "0x7f000001 0x00000550", card: "0x7f000001 0x00000551"
};
var s = new QD_DC_API_Server("127.0.0.1", port);
var p = new QD_API_Server("127.0.0.1", port);

function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function outcome(result, what) {
    return result.error.error() ? what + ": " + reasons(result.error) : "ok";
}
function names(objects) {
    var out = [];
    for (var i = 0; i < objects.length; ++i) out.push(objects[i].Name);
    return out.sort().join(",");
}

// One navigation operation on an object, through `server`, raw or not.
function navigate(server, raw, operation, object) {
    if (server === s) s.raw = raw;
    var result = server[operation]({objectidentifier: ids[object]});
    s.raw = false;
    return result.error.error() ? outcome(result, operation) : names(result.objects);
}

function link(object, target) {
    return outcome(s.link({objectidentifier: ids[object],
                           destinationparentidentifier: ids[target]}), "link");
}
function copy(object, target) {
    var result = s.copy({objectidentifier: ids[object], destinationparentidentifier: ids[target]});
    return result.error.error() ? outcome(result, "copy") : result.object.Name;
}
function move(object, from, to) {
    return outcome(s.move({objectidentifier: ids[object], sourceparentidentifier: ids[from],
                           destinationparentidentifier: ids[to]}), "move");
}
function members(collection) {
    return names(p.children({objectidentifier: ids[collection]}).objects);
}

function lock(raw, object, mode) {
    s.raw = raw;
    var result = s.lock({objectidentifier: ids[object], mode: mode});
    s.raw = false;
    return outcome(result, "lock");
}

function remove(raw, object, parent) {
    s.raw = raw;
    var result = s.remove({objectidentifier: ids[object], parentidentifier: ids[parent]});
    s.raw = false;
    return outcome(result, "remove");
}
function exists(object) {
    return !p.object({objectidentifier: ids[object]}).error.error();
}

"ok";
