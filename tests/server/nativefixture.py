"""Extra objects for the native module's store, read from a JSON file
(--fixture FILE), so that a test can stage the tree it needs.

Ids are texts ("0x1a" or "26").  Every key is optional:

  records       {id: [record lines]}            the object's record
  collections   {id: [child ids]}               a collection and its members
  documents     [id]                            documents (text empty unless given)
  texts         {id: text}                      a document's text
  anchors       {id: [document id, destination id or null]}
  versions      {document id: {"major.minor": version id}}
  committed     {document id: version id}
  experimental  {document id: working copy id}
  locked        [id]                            objects locked by someone else (the user text
                                                "someone")
  refuse-lock   [id]                            lock and unlock requests fail (code 19)
  unreadable    [id]                            a query for records that names one fails (8)
  hide-children [id]                            the child lists of these fail (8)
  hide-parents  [id]                            the parent lists of these fail (8)
  servers       [record text]                   the server pool's list (replaces the two)
  id-map        {"0xA 0xB": id}                 global id (two numbers) to local id (MAPID)
  no-object-id  [id]                            records sent without their ObjectID line
  linked-versions {collection id: {member id: version}}
                                                QD_RETRIEVE_CHILDREN entries of the
                                                collection name the version of the member
                                                it links (QD_LinkedVersion=, with the
                                                member's GOid as QD_GOID=)

Objects named in collections, documents or anchors get an empty record when
records does not give one.
"""

import json


def object_id(text):
    return int(str(text), 0)


def load(store, path):
    with open(path, encoding="latin-1") as handle:
        fixture = json.load(handle)
    for key, lines in fixture.get("records", {}).items():
        store.records[object_id(key)] = list(lines)
    for key, members in fixture.get("collections", {}).items():
        store.collections[object_id(key)] = [object_id(m) for m in members]
    for key in fixture.get("documents", []):
        store.documents.add(object_id(key))
        store.texts.setdefault(object_id(key), "")
    for key, text in fixture.get("texts", {}).items():
        store.texts[object_id(key)] = text
    for key, (document, destination) in fixture.get("anchors", {}).items():
        store.anchors[object_id(key)] = (object_id(document),
                                         None if destination is None else object_id(destination))
    for key, numbers in fixture.get("versions", {}).items():
        store.versions.by_document[object_id(key)] = {
            tuple(int(part) for part in number.split(".")): object_id(version)
            for number, version in numbers.items()}
    for key, version in fixture.get("committed", {}).items():
        store.versions.committed[object_id(key)] = object_id(version)
    for key, copy in fixture.get("experimental", {}).items():
        store.versions.experimental[object_id(key)] = object_id(copy)
    for key in fixture.get("locked", []):
        store.locks[object_id(key)] = "someone"
    store.linked_versions = {
        object_id(collection): {object_id(member): version for member, version in links.items()}
        for collection, links in fixture.get("linked-versions", {}).items()}
    if "servers" in fixture:
        store.servers = list(fixture["servers"])
    store.refused_locks = {object_id(key) for key in fixture.get("refuse-lock", [])}
    store.unreadable = {object_id(key) for key in fixture.get("unreadable", [])}
    for key, local in fixture.get("id-map", {}).items():
        first, second = key.split()
        store.id_map[(object_id(first), object_id(second))] = object_id(local)
    store.without_object_id = {object_id(key) for key in fixture.get("no-object-id", [])}
    hide(store, "children_of", fixture.get("hide-children", []))
    hide(store, "documents_in", fixture.get("hide-children", []))
    hide(store, "collections_in", fixture.get("hide-children", []))
    hide(store, "parents_of", fixture.get("hide-parents", []))
    for object_key in list(store.collections) + list(store.documents) + list(store.anchors):
        store.records.setdefault(object_key, [])
    index_names(store, fixture.get("records", {}))


def index_names(store, records):
    """A store that finds objects by Name through an index (--shared-store)
    finds the staged objects too."""
    index = getattr(store, "index", None)
    if index is None:
        return
    for key in records:
        index(object_id(key))


def hide(store, method, keys):
    """Makes a store lookup answer "not found" for these ids."""
    hidden = {object_id(key) for key in keys}
    if not hidden:
        return
    original = getattr(store, method)
    setattr(store, method, lambda oid: None if oid in hidden else original(oid))
