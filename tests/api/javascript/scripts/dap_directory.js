// The directory script class against the test server's directory module,
// through a server object over the native protocol. The test defines port
// and runs server_helpers.js first; the script's value is "ok" or the list
// of what went wrong. It leaves `lone`, a QD_DAP whose server object is no
// longer referenced, for the test to go on with after a collection.

protocol = "ODCSP";
var s = new QD_API_Server({host: "127.0.0.1", port: port, protocol: protocol});
succeeded(s.identify({username: "alice", password: "secret"}), "identify");
var d = new QD_DAP(s);

succeeded(d.addGroup({gid: "writers", parentgid: "staff",
                      groupattributes: object({Description: "Writers"})}), "addGroup");
succeeded(d.addUser({uid: "dora", parentgid: "writers",
                     userattributes: object({Name: "Dora", Mail: "dora@example.org", Password: "pw"})}),
          "addUser");
var dora = succeeded(d.getUser({uid: "dora", attributeselector: ["Name", "Mail"]}), "getUser");
check(dora.user.Name == "Dora" && dora.user.Mail == "dora@example.org",
      "getUser reads the new user back: " + dora.user.Name);
succeeded(d.userInGroups({uid: "dora", gids: ["staff"]}), "userInGroups of an ancestor");
check(d.userInGroups({uid: "dora", gids: ["guests"]}).error.error(),
      "userInGroups of another group reports an error");
var writers = succeeded(d.navigate({gid: "writers"}), "navigate");
check(writers.gid == "writers" && writers.uids.join() == "dora" && writers.gids.length == 0,
      "navigate lists the members: " + writers.gid + " " + writers.uids.join());
var staff = succeeded(d.navigate({gid: "staff"}), "navigate staff");
check(staff.gids.indexOf("writers") >= 0, "the new group is in its parent: " + staff.gids.join());
var found = succeeded(d.search({searchstring: "Name=Do*"}), "search");
check(found.users.length == 1 && found.users[0].uid == "dora" && found.groups.length == 0,
      "search finds the user: " + found.users.length + " " + found.groups.length);
succeeded(d.changeUser({uid: "dora", changecommands: ["rem Mail=dora@example.org", "add Mail=d@example.org"]}),
          "changeUser");
check(d.getUser({uid: "dora"}).user.Mail == "d@example.org", "changeUser changed the mail");
succeeded(d.bind({uid: "dora", password: "pw"}), "bind with the new password");
succeeded(d.removeUserFromGroup({uid: "dora", parentgid: "writers"}), "removeUserFromGroup");
check(d.navigate({gid: "writers"}).uids.length == 0, "the user left the group");
succeeded(d.deleteUser({uid: "dora"}), "deleteUser");
var gone = d.getUser({uid: "dora"});
check(gone.error.isSuchError(10005, 1), "the deleted user is unknown: " + reasons(gone.error));
var st = succeeded(d.stat({user_data: object({Back: "me"})}), "stat");
check(Object.keys(st).join() ==
      "error,dbtype,usersearchablefields,groupsearchablefields,uservisualization,groupvisualization,user_data",
      "stat's properties: " + Object.keys(st).join());
check(st.dbtype == "loopback" && st.usersearchablefields.length == 3, "stat's values: " + st.dbtype);

// A directory object whose server object nothing references any more.
var lone = QD_DAP(new QD_API_Server({host: "127.0.0.1", port: port, protocol: protocol}));

failures.length ? failures.join("\n") : "ok";
