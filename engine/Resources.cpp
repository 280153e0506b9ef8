/*
 * Finds the resource folder and serves texts, pictures and asset paths from it by name. A request
 * passes a check of the name's text, then a lookup on disk that also resolves links, and only then
 * is a file read or its path returned. Pictures are decoded to RGBA and remembered by weak
 * reference, so callers asking for the same name share one picture while somebody holds it. The
 * root and that cache sit in one shared state behind a mutex, which is not held while files are
 * read or decoded.
 */
#include "engine/Resources.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "engine/JpegDecoder.h"
#include "engine/Log.h"

#include <stb/stb_image.h>

namespace bv {
namespace {

namespace fs = std::filesystem;

// Limits both sides, so a decoded picture takes at most 4096 * 4096 * 4 bytes, which is 64 MiB.
constexpr int kMaxPictureSide = 4096;
const char* const kPictureExtensions[] = {".png", ".jpg", ".jpeg"};

// The mutex guards the other three fields. An empty root with searched set means that the search
// found nothing and is not repeated. Expired picture entries stay in the map until their name is
// loaded again or the cache is cleared. std::less<> lets a string_view be looked up without
// building a string.
struct ResourceState {
    std::mutex mutex;
    fs::path root;
    bool searched = false;
    // Pictures stay shared while something shows them; a scene that goes takes its pictures with it.
    std::map<std::string, std::weak_ptr<const Picture>, std::less<>> pictures;
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

bool HoldsResources(const fs::path& dir) {
    // With an error_code, a folder that is missing or cannot be examined counts as "no" instead of
    // throwing.
    std::error_code ec;
    return fs::is_directory(dir / "content", ec) && fs::is_directory(dir / "assets", ec);
}

fs::path ExecutablePath() {
    std::error_code ec;
    // This link exists on Linux. Where it cannot be read the result is empty, and FindRoot then
    // goes straight to the source folder.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // Only the input stream is checked. An empty file sets failbit on `text` alone, so it gives an
    // empty string and not nullopt.
    if (in.bad())
        return std::nullopt;
    return text.str();
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// True when `path` resolves (following links) to a place inside `folder`.
bool Inside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    fs::path base = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    // Compares whole path components, not characters, so /data/assets2 is not taken to be inside
    // /data/assets. The folder itself counts as inside.
    auto [end, unused] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    return end == base.end();
}

// The existing file for `name` under `folder` trying each extension in turn; empty when none.
fs::path FindFile(const fs::path& folder, std::string_view name,
                  std::initializer_list<const char*> extensions) {
    // The order of the extensions is their priority. The first existing file decides: if it leads
    // outside the folder the search ends empty, without trying the rest.
    for (const char* extension : extensions) {
        fs::path candidate = folder / (std::string(name) + extension);
        if (IsRegularFile(candidate))
            return Inside(folder, candidate) ? candidate : fs::path();
    }
    return {};
}

bool IsPictureFile(const fs::path& path) {
    std::string extension = path.extension().string();
    // The list is in lower case, so PHOTO.PNG has to be lowered before it can match.
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), extension) !=
           std::end(kPictureExtensions);
}

std::string StripFolderSlash(std::string_view folder) {
    std::string name(folder);
    // "cards//" becomes "cards", while "/" becomes empty and is then refused by ValidName.
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

}  // namespace

void Resources::SetRoot(const fs::path& dir) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.root = dir;
    // An empty dir makes the next Root() search again.
    s.searched = !dir.empty();
    // The same names may mean other files under the new root. Pictures that callers still hold are
    // not affected.
    s.pictures.clear();
}

fs::path Resources::Root() {
    auto& s = State();
    // Held during the search, so threads arriving together search once. The mutex is not
    // recursive: calling Root() while holding it would deadlock, which is why LoadPicture calls it
    // between its two locked parts.
    std::lock_guard lock(s.mutex);
    if (!s.searched) {
        s.root = FindRoot(ExecutablePath(), BRAINVOY_SOURCE_DIR);
        s.searched = true;
        if (s.root.empty())
            Log::Error("No resource folder found (content/ and assets/); use --resources DIR");
    }
    return s.root;
}

// Nearest folder first: for /opt/app/build/bin/game the candidates are /opt/app/build/bin,
// /opt/app/build, /opt/app and /opt, and then a folder under /opt/app/build/share.
fs::path Resources::FindRoot(const fs::path& exe, const fs::path& sourceDir) {
    if (!exe.empty()) {
        fs::path dir = exe.parent_path();
        std::vector<fs::path> candidates{dir};
        // Stops at four candidates or at the file system root, whose parent is itself.
        for (fs::path up = dir; candidates.size() < 4 && up.has_parent_path() && up != up.parent_path();) {
            up = up.parent_path();
            candidates.push_back(up);
        }
        candidates.push_back(dir.parent_path() / "share" / "brainvoy");
        for (const auto& candidate : candidates)
            if (HoldsResources(candidate))
                return candidate;
    }
    // The last resort: this folder only has to exist and is not tested for content and assets.
    std::error_code ec;
    if (!sourceDir.empty() && fs::is_directory(sourceDir, ec))
        return sourceDir;
    return {};
}

// Looks at the text alone and touches no file; links that lead elsewhere are caught later by
// Inside.
bool Resources::ValidName(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (true) {
        size_t slash = name.find('/', start);
        std::string_view segment =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // An empty segment comes from a doubled or a trailing slash: in "a/" the second segment
        // starts at the end of the name and is empty.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    if (!ValidName(name)) {
        Log::Error("Text resource name refused: " + std::string(name));
        return std::nullopt;
    }
    // The bare name is tried last, so a caller may also give the full file name. For "menu.json"
    // that happens after menu.json.json and menu.json.txt.
    fs::path file = FindFile(Root() / "content", name, {".json", ".txt", ""});
    std::optional<std::string> text = file.empty() ? std::nullopt : ReadFile(file);
    if (!text) {
        Log::Error("Text resource " + std::string(name) + " not found");
        return std::nullopt;
    }
    // Drops a UTF-8 byte order mark, so callers get text that starts with its first real
    // character.
    if (text->rfind("\xEF\xBB\xBF", 0) == 0)
        text->erase(0, 3);
    return text;
}

PicturePtr Resources::LoadPicture(std::string_view name) {
    if (!ValidName(name)) {
        Log::Error("Picture resource name refused: " + std::string(name));
        return nullptr;
    }
    auto& s = State();
    {
        // Released before the file is read, so a slow decode does not hold up threads loading
        // other pictures. The cache key is the name as given: "a" and "a.png" are separate entries
        // even when they lead to the same file.
        std::lock_guard lock(s.mutex);
        if (auto it = s.pictures.find(name); it != s.pictures.end())
            if (PicturePtr shared = it->second.lock())
                return shared;
    }
    fs::path file = FindFile(Root() / "assets", name, {".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG", ""});
    std::optional<std::string> bytes = file.empty() ? std::nullopt : ReadFile(file);
    if (!bytes) {
        Log::Error("Picture resource " + std::string(name) + " not found");
        return nullptr;
    }
    auto picture = DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()},
                                 std::string(name));
    if (!picture) {
        Log::Error("Picture resource " + std::string(name) + " could not be decoded (" + file.string() + ")");
        return nullptr;
    }
    std::lock_guard lock(s.mutex);
    // Another thread may have decoded the same name meanwhile; keep the first so one name is one picture.
    auto& slot = s.pictures[std::string(name)];
    if (PicturePtr first = slot.lock())
        return first;
    // The cache holds only a weak reference, so the returned pointer is what keeps the picture
    // alive. If the caller drops it without sharing it, the next load decodes again.
    slot = picture;
    return picture;
}

std::vector<PicturePtr> Resources::LoadAllPictures(std::string_view folder) {
    std::string prefix = StripFolderSlash(folder);
    if (!ValidName(prefix)) {
        Log::Error("Picture folder name refused: " + std::string(folder));
        return {};
    }
    fs::path dir = Root() / "assets" / prefix;
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || !Inside(Root() / "assets", dir)) {
        Log::Error("Picture folder " + std::string(folder) + " not found");
        return {};
    }
    std::vector<std::string> names;
    // An error while walking ends the loop, and the names gathered so far are still loaded.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || !IsPictureFile(it->path()))
            continue;
        fs::path relative = it->path().lexically_relative(dir);
        // Without extensions, a.png and a.jpg both become "a", and LoadPicture then picks the
        // .png.
        names.push_back(prefix + "/" + relative.replace_extension().generic_string());
    }
    // Directory order is unspecified, so sorting makes the result repeatable. It also brings equal
    // names together, which std::unique needs.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<PicturePtr> pictures;
    // A picture that fails to load is logged by LoadPicture and left out, so the result can be
    // shorter than the list of names.
    for (const auto& name : names)
        if (auto picture = LoadPicture(name))
            pictures.push_back(std::move(picture));
    return pictures;
}

fs::path Resources::AssetPath(std::string_view name) {
    if (!ValidName(name))
        return {};
    fs::path assets = Root() / "assets";
    fs::path exact = assets / std::string(name);
    // An exact file wins. Otherwise the name is matched against files in its folder without their
    // last extension.
    if (IsRegularFile(exact))
        return Inside(assets, exact) ? exact : fs::path();
    fs::path folder = exact.parent_path();
    // The whole last part of the name is kept, dots included, so "v1.2" finds v1.2.ogg, whose stem
    // is also "v1.2".
    std::string stem = exact.filename().string();
    std::vector<fs::path> matches;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().stem() == stem)
            matches.push_back(it->path());
    if (matches.empty())
        return {};
    // With click.ogg and click.wav both present, "click" gives click.ogg on each run, whatever
    // order the directory lists them in.
    std::sort(matches.begin(), matches.end());
    return Inside(assets, matches.front()) ? matches.front() : fs::path();
}

// Unlike AssetPath, this takes the name literally and tries no other extension.
fs::path Resources::AssetFile(std::string_view relativePath) {
    if (!ValidName(relativePath))
        return {};
    fs::path assets = Root() / "assets";
    fs::path file = assets / std::string(relativePath);
    return IsRegularFile(file) && Inside(assets, file) ? file : fs::path();
}

namespace {

// A PNG names the length of each chunk before its bytes; the decoder reserves that much before it
// reads them, so a chunk claiming more bytes than the file holds (gigabytes, say) is refused here.
bool PngChunksFit(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin()))
        return true;  // not a PNG: its own decoder checks it
    size_t at = 8;
    // A chunk has 12 bytes besides its data: length, type and checksum, four each. The check on
    // length keeps `at` from passing the end, so the subtraction cannot wrap. A shorter remainder
    // is left for the decoder to judge.
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        // In a file of 100 bytes the first chunk starts at 8, so it may claim at most 80 bytes of
        // data.
        if (length > bytes.size() - at - 12)
            return false;
        const bool end = std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, "IEND");
        // The sum is computed in 32 bits. It cannot overflow because DecodePicture has already
        // limited the input to the range of int.
        at += 12 + length;
        if (end)
            break;
    }
    return true;
}

}  // namespace

PicturePtr Resources::DecodePicture(std::span<const std::uint8_t> bytes, std::string name) {
    // The stb functions take the length as an int. Failures here return null without a log entry;
    // LoadPicture writes one for its own callers.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    if (JpegDecoder::Recognizes(bytes)) {
        auto picture = std::make_shared<Picture>();
        if (!JpegDecoder::Decode(bytes, kMaxPictureSide, *picture))
            return nullptr;
        picture->name = std::move(name);
        return picture;
    }
    if (!PngChunksFit(bytes))
        return nullptr;
    int width = 0, height = 0, channels = 0;
    int size = static_cast<int>(bytes.size());
    // Reads only the picture's header, so an oversized picture is refused before memory for its
    // pixels is reserved.
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels))
        return nullptr;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return nullptr;
    // The 4 asks for RGBA whatever the file contains; `channels` still receives the file's own
    // count. The deleter frees the stb buffer even if copying it below throws.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels)
        return nullptr;
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    picture->rgba.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * 4);
    picture->name = std::move(name);
    return picture;
}

void Resources::ClearCache() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Forgets the references but frees no picture in use. Loading such a name again then makes a
    // second, separate picture.
    s.pictures.clear();
}

}  // namespace bv
