// Helpers of the scripts run against the test server over both protocols:
// failures collect in `failures`; the test defines `protocol`.

var failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}
function reasons(error) {
    var out = [];
    for (var i = 0; i < error.length; ++i)
        out.push(error[i].source + ":" + error[i].code + " " + error[i].quote);
    return out.join(", ");
}
function succeeded(result, what) {
    check(result && !result.error.error(), what + ": " + (result ? reasons(result.error) : "no result"));
    return result;
}
// The native client API names objects by their Name, QDTP by their ObjectID.
function idOf(o) {
    return protocol == "QDTP" ? o.ObjectID : o.Name;
}
function object(attributes) {
    var o = new QD_API_Object();
    for (var name in attributes) o[name] = attributes[name];
    return o;
}
