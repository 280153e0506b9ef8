// Stored database rows as a damaged file may hold them: each input line is "path<TAB>value".
// Opening the file never crashes, and a file opened once opens again with the same tree.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "backend/database/Database.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

// Fills the table through SQLite itself, not through Database, so paths and values that Database
// might not write can still stand in the file.
void WriteRows(const std::string& file, std::string_view input) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE leaves(path TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO leaves(path, value) VALUES(?1, ?2)", -1, &insert, nullptr);
    while (!input.empty()) {
        // Without a further newline, find gives npos and the minimum takes the rest: "a\t1\nb\t2"
        // yields two lines.
        size_t end = std::min(input.find('\n'), input.size());
        std::string_view line = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        size_t tab = line.find('\t');
        std::string_view path = line.substr(0, tab);
        // Without a tab the view has a null pointer, which SQLite binds as NULL; the NOT NULL
        // column refuses it and the line adds no row. "a\t" stores an empty text.
        std::string_view value = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        sqlite3_bind_text(insert, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Makes the statement ready for the next line, also after a refused row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = bv::fuzz::Folder("rows");
    // The folder lasts for the whole process, so the previous input's rows must go first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string file = (folder / "db.sqlite").string();
    WriteRows(file, std::string_view(reinterpret_cast<const char*>(data), size));

    std::string tree;
    {
        std::string error;
        // The inner scope closes this database before the file is opened again. Refusing a damaged
        // file is an accepted outcome.
        auto db = bv::backend::Database::OpenFile(file, &error);
        if (!db)
            return 0;
        tree = db->Get("").snapshot.json;
    }
    std::string error;
    auto again = bv::backend::Database::OpenFile(file, &error);
    if (!again || again->Get("").snapshot.json != tree)
        std::abort();  // what loaded once must load the same again
    return 0;
}
