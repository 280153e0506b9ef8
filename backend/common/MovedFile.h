#pragma once
// A data folder's SQLite file whose contents a server moved into the shared store is set aside as
// "<file>.moved-<seconds since 1970>" (its -wal and -shm files with it): never read again, kept
// as a backup (a name already taken gets "-2", "-3"... after it).
#include <string>

namespace bv::backend {

// True when the file is set aside or already gone; false with the reason otherwise.
bool SetAsideMovedFile(const std::string& file, std::string* error);

}  // namespace bv::backend
