/*
 * Maps between slash-separated folder paths and folder ids. folderByPath splits the path, matches
 * the first name against each store's top folder, then descends one child level per name.
 * pathOfFolder walks parent links upward to rebuild the path.
 */
#include "mailhost/app/folderpaths.h"

#include <vector>

#include "mailhost/api/dispatch.h"

namespace mailhost {

std::int64_t folderByPath(MessageStore& store, const std::string& path) {
  std::vector<std::string> names;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      // Empty segments are dropped, so "//Top//Inbox/" splits into Top and Inbox.
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) names.push_back(cur);
  if (names.empty()) return 0;
  std::int64_t id = 0;
  for (const auto& st : store.stores()) {
    auto top = store.topFolder(st.id);
    // The first store whose top folder matches wins. If none does, id stays 0 and the descent
    // below never starts.
    if (top && SameName(top->name, names[0])) {
      id = top->id;
      break;
    }
  }
  for (std::size_t i = 1; id && i < names.size(); ++i) {
    std::int64_t next = 0;
    for (const auto& c : store.childFolders(id))
      if (SameName(c.name, names[i])) {
        next = c.id;
        break;
      }
    id = next;
  }
  return id;
}

std::string pathOfFolder(MessageStore& store, std::int64_t folder) {
  std::string path;
  // The walk ends at parent 0 or at a missing folder, and the depth limit of 1000 ends it even if
  // parent links form a cycle.
  for (int depth = 0; folder && depth < 1000; ++depth) {
    auto f = store.folder(folder);
    if (!f) break;
    path = "/" + f->name + path;
    folder = f->parent;
  }
  return path;
}

}  // namespace mailhost
