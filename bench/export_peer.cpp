// The SQLite peer of vxexport (bench/export.sh): the rows of a database vxexport wrote,
// inserted again into a new database of the same schema, with the same settings, in one
// transaction with prepared statements, and the same indexes made after them. Rows are
// read into memory a chunk at a time outside the timed part, so the time is SQLite's
// own work of inserting them and building the indexes.
//
//   korva_export_peer EXPORTED.db NEW.db   -> prints "peer: R rows in S s"
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<std::monostate, long long, double, std::string>;

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "peer: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void exec(sqlite3* db, const std::string& sql) {
  check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korva_export_peer EXPORTED.db NEW.db\n");
    return 2;
  }
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  check(sqlite3_open_v2(argv[1], &src, SQLITE_OPEN_READONLY, nullptr), src, argv[1]);
  std::remove(argv[2]);
  check(sqlite3_open(argv[2], &dst), dst, argv[2]);

  std::vector<std::string> tables, creates, others;
  {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(src,
                             "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                             "ORDER BY rowid",
                             -1, &s, nullptr),
          src, "schema");
    while (sqlite3_step(s) == SQLITE_ROW) {
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
      if (type == "table") {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        creates.push_back(sql);
      } else if (type == "index") {
        others.push_back(sql);
      } else {
        creates.push_back(sql);  // views
      }
    }
    sqlite3_finalize(s);
  }

  double timed = 0;
  long long rows = 0;
  auto clock = [] { return std::chrono::steady_clock::now(); };
  auto start = clock();
  exec(dst,
       "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
       "PRAGMA cache_size=-32768; PRAGMA temp_store=FILE; PRAGMA page_size=8192; BEGIN;");
  for (const auto& sql : creates) exec(dst, sql);
  timed += std::chrono::duration<double>(clock() - start).count();

  constexpr std::size_t kChunk = 200000;
  for (const auto& table : tables) {
    sqlite3_stmt* read = nullptr;
    check(sqlite3_prepare_v2(src, ("SELECT * FROM " + table + " ORDER BY rowid").c_str(), -1, &read,
                             nullptr),
          src, table.c_str());
    const int columns = sqlite3_column_count(read);
    std::string sql = "INSERT INTO " + table + " VALUES (?";
    for (int i = 1; i < columns; ++i) sql += ",?";
    sql += ")";
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(dst, sql.c_str(), -1, &insert, nullptr), dst, sql.c_str());
    bool more = true;
    while (more) {
      std::vector<Value> chunk;
      chunk.reserve(kChunk * static_cast<std::size_t>(columns));
      std::size_t n = 0;
      while (n < kChunk && (more = sqlite3_step(read) == SQLITE_ROW)) {
        for (int c = 0; c < columns; ++c) {
          switch (sqlite3_column_type(read, c)) {
            case SQLITE_INTEGER:
              chunk.emplace_back(static_cast<long long>(sqlite3_column_int64(read, c)));
              break;
            case SQLITE_FLOAT:
              chunk.emplace_back(sqlite3_column_double(read, c));
              break;
            case SQLITE_TEXT:
              chunk.emplace_back(
                  std::string(reinterpret_cast<const char*>(sqlite3_column_text(read, c)),
                              static_cast<std::size_t>(sqlite3_column_bytes(read, c))));
              break;
            default:
              chunk.emplace_back(std::monostate{});
          }
        }
        ++n;
      }
      start = clock();
      for (std::size_t r = 0; r < n; ++r) {
        for (int c = 0; c < columns; ++c) {
          const Value& v =
              chunk[r * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
          if (const auto* i = std::get_if<long long>(&v))
            sqlite3_bind_int64(insert, c + 1, *i);
          else if (const auto* d = std::get_if<double>(&v))
            sqlite3_bind_double(insert, c + 1, *d);
          else if (const auto* t = std::get_if<std::string>(&v))
            sqlite3_bind_text(insert, c + 1, t->data(), static_cast<int>(t->size()),
                              SQLITE_TRANSIENT);
          else
            sqlite3_bind_null(insert, c + 1);
        }
        check(sqlite3_step(insert), dst, table.c_str());
        sqlite3_reset(insert);
      }
      timed += std::chrono::duration<double>(clock() - start).count();
      rows += static_cast<long long>(n);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(insert);
  }
  start = clock();
  for (const auto& sql : others) exec(dst, sql);
  exec(dst, "COMMIT;");
  check(sqlite3_close(dst), dst, "close");
  timed += std::chrono::duration<double>(clock() - start).count();
  sqlite3_close(src);
  std::printf("peer: %lld rows in %.3f s\n", rows, timed);
  return 0;
}
