#pragma once
// Shipped resources by name: texts from content/, pictures and sounds from assets/.
//
// The root (the folder holding content/ and assets/) is the one given to SetRoot (--resources),
// else the first of these holding both folders: the running executable's folder, its parents up
// to 3 levels, the executable's ../share/brainvoy; else the source tree the game was built from.
//
// Names are relative, "/"-separated and have no extension ("Category/Europe", "flags/FR").
// A name with "..", ".", an empty segment, a backslash or a leading "/" is refused (with an error
// log) and never reaches the filesystem; a resolved file must lie inside the root.
//
// Thread-safe: the root and the picture cache sit behind one lock; decoding runs outside it.
// Pictures are cached by name while something holds them: loading a name again gives the same
// picture until every holder has let it go (ClearCache forgets them all).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Picture.h"

namespace bv {

class Resources {
  public:
    // A folder to use as the root; empty goes back to the search.
    static void SetRoot(const std::filesystem::path& dir);
    // The root in use (searched once, then remembered); empty when no candidate exists.
    static std::filesystem::path Root();
    // The search, as a seam for tests: the candidates for an executable at `exe`, then `sourceDir`.
    static std::filesystem::path FindRoot(const std::filesystem::path& exe,
                                          const std::filesystem::path& sourceDir);

    // content/<name>.json, else .txt, else the name as it stands; a leading UTF-8 byte order mark
    // is dropped. nullopt (with an error log) when missing or unreadable.
    static std::optional<std::string> LoadText(std::string_view name);

    // assets/<name>.png (else .jpg, .jpeg, the same in capitals, or the name as it stands) decoded to RGBA.
    // nullptr (with an error log) when missing or not a picture.
    static PicturePtr LoadPicture(std::string_view name);
    // Every picture under assets/<folder> (sub-folders too), ordered by name; "DummyPics/" or "DummyPics".
    static std::vector<PicturePtr> LoadAllPictures(std::string_view folder);

    // The file of an asset with any extension ("sounds/click" -> .../assets/sounds/click.ogg), or
    // the exact file when the name has its extension; empty when there is none.
    static std::filesystem::path AssetPath(std::string_view name);
    // The exact file assets/<relativePath> (e.g. "flags/FR.png" for res:// addresses); empty when
    // the path is refused or no such file exists.
    static std::filesystem::path AssetFile(std::string_view relativePath);

    // Decodes PNG or JPEG bytes to RGBA; nullptr when they are not a picture or are larger than
    // 4096 x 4096. `name` is stored in the picture for logs. Any thread.
    static PicturePtr DecodePicture(std::span<const std::uint8_t> bytes, std::string name);

    // True when `name` is a valid resource name (see above).
    static bool ValidName(std::string_view name);
    static void ClearCache();
};

}  // namespace bv
