// The SQLite side of the peers (bench/update_peer.cpp, bench/report_peer.cpp): one
// database per run, statements that end the run with a message on any error.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace peer {

inline sqlite3* db = nullptr;
inline const char* name = "korva_peer";

inline void check(int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s: %s\n", name, what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

inline void exec(const char* sql) {
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  explicit Statement(const char* sql) { check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), sql); }
  ~Statement() { sqlite3_finalize(s); }
  Statement& bind(int i, long long v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& blob(int i, const std::uint8_t* p, std::size_t n) {
    sqlite3_bind_blob(s, i, p, static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(s);
    check(rc, "step");
    return rc == SQLITE_ROW;
  }
  void run() {
    step();
    sqlite3_reset(s);
  }
  long long integer(int c) { return sqlite3_column_int64(s, c); }
  std::string text(int c) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return p ? p : "";
  }
  void done() { sqlite3_reset(s); }
};

inline void open(const char* path) {
  check(sqlite3_open(path, &db), path);
  exec("PRAGMA journal_mode=DELETE");
  exec("PRAGMA synchronous=FULL");
}

// A data folder argument as the file set opens it: ending in "/".
inline std::string folder(const char* arg) {
  std::string dir = arg;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace peer
