/*
 * Checks how resource names turn into text, pictures and file paths below a root that has content/
 * for text and assets/ for the rest. The root is static state: SetUp points it at a new temporary
 * tree and TearDown clears it, and each test writes its own files before looking them up. Failed
 * lookups are expected to give an empty value or null, in several cases with a log line that names
 * the cause. The last tests pass bytes straight to the decoder, without files or names to resolve.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <memory>

#include "engine/Log.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/engine/TestPng.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because an ofstream does not and would fail to open. The
// temporary stream closes before the function returns, so the file is complete for the lookup that
// follows.
void WriteFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Dereferences each entry, so a null picture in the list is not allowed.
std::vector<std::string> Names(const std::vector<PicturePtr>& pictures) {
    std::vector<std::string> names;
    for (const auto& p : pictures)
        names.push_back(p->name);
    return names;
}

// A width x height picture of one colour, as JPEG bytes.
std::string EncodeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Three bytes per pixel with no padding between rows, which is what the pitch of 0 passed to
    // the encoder means.
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    // tjhandle is a plain void pointer, so the deleter has to be given; it releases the encoder on
    // both return paths.
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    // A null buffer makes TurboJPEG allocate the output itself, which is why it is released with
    // tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Quality 90 with 4:2:0 subsampling loses some precision, so tests can compare colours only
    // within a tolerance. Failure gives an empty string.
    if (tjCompress2(encoder.get(), rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) !=
        0)
        return {};
    // The bytes must be copied out before tjFree releases them.
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One level below the temporary directory, so a test can place files outside the root that
        // are still cleaned up with it.
        root_ = dir_ / "root";
        fs::create_directories(root_ / "content");
        fs::create_directories(root_ / "assets");
        Resources::SetRoot(root_);
    }
    // Resets the static root, which would otherwise go on naming this test's directory in the next
    // one.
    void TearDown() override { Resources::SetRoot({}); }

    test::TempDir dir_;
    fs::path root_;
};

TEST_F(ResourcesTest, TextIsFoundAsJsonThenTxtThenBareName) {
    WriteFile(root_ / "content/Category/Europe.json", "{\"Items\":[]}");
    // Exists beside the .json of the same name to show which of the two wins.
    WriteFile(root_ / "content/Category/Europe.txt", "not this one");
    WriteFile(root_ / "content/Mission/Mission.txt", "missions");
    WriteFile(root_ / "content/DailyReward/1", "calendar");
    // Begins with the UTF-8 byte order mark, three bytes that LoadText has to drop: the expected
    // text is just {}.
    WriteFile(root_ / "content/Bom.json", "\xEF\xBB\xBF{}");

    EXPECT_EQ(Resources::LoadText("Category/Europe"), "{\"Items\":[]}");
    EXPECT_EQ(Resources::LoadText("Mission/Mission"), "missions");
    EXPECT_EQ(Resources::LoadText("DailyReward/1"), "calendar");
    EXPECT_EQ(Resources::LoadText("Bom"), "{}");

    LogCapture log;
    EXPECT_EQ(Resources::LoadText("Category/Atlantis"), std::nullopt);
    EXPECT_TRUE(log.Contains("Text resource Category/Atlantis not found"));
}

TEST_F(ResourcesTest, NamesThatCouldLeaveTheRootAreRefused) {
    WriteFile(dir_ / "secret.json", "secret");
    WriteFile(dir_ / "secret.png", test::EncodePng(1, 1));
    WriteFile(root_ / "content/a/b.json", "fine");
    // The form of a name decides, not where it leads: "./a/b" and "a//b" would both resolve to the
    // existing content/a/b.json, yet they are refused like the names that climb with "..".
    const char* const kBad[] = {"../secret", "a/../../secret", "/etc/passwd", "a\\b", "",
                                "a//b",      "./a/b",          "a/",          "..",   "."};
    for (const char* name : kBad) {
        SCOPED_TRACE(name);
        LogCapture log;
        // The same name goes through every kind of lookup, since each must refuse it.
        EXPECT_EQ(Resources::LoadText(name), std::nullopt);
        EXPECT_EQ(Resources::LoadPicture(name), nullptr);
        EXPECT_TRUE(Resources::AssetPath(name).empty());
        EXPECT_TRUE(Resources::AssetFile(name).empty());
        EXPECT_TRUE(log.Contains("refused"));
        EXPECT_FALSE(Resources::ValidName(name));
    }
    EXPECT_TRUE(Resources::ValidName("a/b"));
    EXPECT_EQ(Resources::LoadText("a/b"), "fine");
}

TEST_F(ResourcesTest, LinksOutOfTheRootAreNotFollowed) {
    WriteFile(dir_ / "outside/secret.png", test::EncodePng(2, 2));
    WriteFile(dir_ / "outside/secret.json", "secret");
    // The names used below, such as linked/secret, have the same plain form as a valid a/b, so the
    // form of the name cannot give them away. The refusal has to come from where the link really
    // leads. One link is a folder under assets/, the other a single file under content/.
    fs::create_directory_symlink(dir_ / "outside", root_ / "assets/linked");
    fs::create_symlink(dir_ / "outside/secret.json", root_ / "content/linked.json");
    LogCapture log;
    EXPECT_EQ(Resources::LoadPicture("linked/secret"), nullptr);
    EXPECT_TRUE(Resources::AssetFile("linked/secret.png").empty());
    EXPECT_TRUE(Resources::AssetPath("linked/secret").empty());
    EXPECT_EQ(Resources::LoadText("linked"), std::nullopt);
}

TEST_F(ResourcesTest, PictureIsDecodedToRgbaAndCachedByName) {
    WriteFile(root_ / "assets/flags/FR.png", test::EncodePng(3, 2));
    PicturePtr picture = Resources::LoadPicture("flags/FR");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->name, "flags/FR");
    // Four bytes per pixel: 3 x 2 x 4 = 24.
    ASSERT_EQ(picture->rgba.size(), 3u * 2 * 4);
    // Pixel (2, 1) holds (2, 1, 7, 255).
    const std::uint8_t* pixel = &picture->rgba[(1 * 3 + 2) * 4];
    // The offset is (1 * 3 + 2) * 4 = 20, the last four of the 24 bytes. Converting to int makes a
    // failure print numbers instead of characters.
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{2, 1, 7, 255}));
    // Compares pointers, so a second decode with equal pixels would fail.
    EXPECT_EQ(Resources::LoadPicture("flags/FR"), picture);

    Resources::ClearCache();
    // Once the cache is empty, the same name must give a new object.
    EXPECT_NE(Resources::LoadPicture("flags/FR"), picture);
}

TEST_F(ResourcesTest, MissingOrBrokenPictureIsNullAndLogged) {
    std::string png = test::EncodePng(4, 4);
    WriteFile(root_ / "assets/flags/XX.png", "this is not a picture");
    // Starts as a real PNG and breaks off halfway, unlike the text file above, which fails from
    // its first byte.
    WriteFile(root_ / "assets/flags/YY.png", png.substr(0, png.size() / 2));
    struct Case {
        const char* name;
        const char* logged;
    };
    // A missing file and an undecodable one must be told apart in the log.
    const Case kCases[] = {{"flags/ZZ", "Picture resource flags/ZZ not found"},
                           {"flags/XX", "Picture resource flags/XX could not be decoded"},
                           {"flags/YY", "Picture resource flags/YY could not be decoded"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(Resources::LoadPicture(c.name), nullptr);
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

TEST_F(ResourcesTest, LoadAllPicturesListsAFolderInNameOrder) {
    for (const char* file :
         {"DummyPics/b.png", "DummyPics/a.jpg", "DummyPics/c.PNG", "DummyPics/sub/d.png", "Elsewhere/e.png"})
        WriteFile(root_ / "assets" / file, test::EncodePng(1, 1));
    WriteFile(root_ / "assets/DummyPics/readme.txt", "not a picture");
    WriteFile(root_ / "assets/DummyPics/a.png", test::EncodePng(2, 2));  // same name as a.jpg: listed once

    auto pictures = Resources::LoadAllPictures("DummyPics/");
    // Names are relative to assets/ and lack the extension, subfolders are included, and .PNG
    // counts as a picture in spite of its case.
    EXPECT_EQ(Names(pictures),
              (std::vector<std::string>{"DummyPics/a", "DummyPics/b", "DummyPics/c", "DummyPics/sub/d"}));
    EXPECT_EQ(pictures[0]->width, 2);  // .png is tried before .jpg
    // The slash at the end of the folder name makes no difference.
    EXPECT_EQ(Names(Resources::LoadAllPictures("DummyPics")), Names(pictures));
    // The same pointer, so listing a folder and loading by name share one cache.
    EXPECT_EQ(pictures[1], Resources::LoadPicture("DummyPics/b"));

    LogCapture log;
    EXPECT_TRUE(Resources::LoadAllPictures("Nothing/").empty());
    EXPECT_TRUE(log.Contains("Picture folder Nothing/ not found"));
}

TEST_F(ResourcesTest, AssetPathFindsAnAssetWithAnyExtension) {
    WriteFile(root_ / "assets/sounds/click.ogg", "ogg");
    // Its name begins with "click", so a lookup that compared only the beginning could return the
    // wrong file.
    WriteFile(root_ / "assets/sounds/clicker.wav", "wav");
    EXPECT_EQ(Resources::AssetPath("sounds/click"), root_ / "assets/sounds/click.ogg");
    // A name that already has its extension is accepted too.
    EXPECT_EQ(Resources::AssetPath("sounds/clicker.wav"), root_ / "assets/sounds/clicker.wav");
    EXPECT_TRUE(Resources::AssetPath("sounds/missing").empty());
    EXPECT_TRUE(Resources::AssetPath("nofolder/click").empty());
    EXPECT_EQ(Resources::AssetFile("sounds/click.ogg"), root_ / "assets/sounds/click.ogg");
    // Unlike AssetPath, AssetFile wants the exact file name and tries no extensions.
    EXPECT_TRUE(Resources::AssetFile("sounds/click").empty());
}

TEST_F(ResourcesTest, RootIsSearchedBesideTheExecutableThenTheSourceTree) {
    // Creates both folders, since a directory found near the executable counts as a root only with
    // the two of them. No executable is created: FindRoot works from its path.
    auto makeRoot = [](const fs::path& dir) {
        fs::create_directories(dir / "content");
        fs::create_directories(dir / "assets");
    };
    // Installed: prefix/bin/brainvoy with prefix/share/brainvoy.
    makeRoot(dir_ / "prefix/share/brainvoy");
    EXPECT_EQ(Resources::FindRoot(dir_ / "prefix/bin/brainvoy", dir_ / "src"),
              dir_ / "prefix/share/brainvoy");
    // Built: the executable three folders below the root (build/debug/app/brainvoy).
    makeRoot(dir_ / "tree");
    EXPECT_EQ(Resources::FindRoot(dir_ / "tree/build/debug/app/brainvoy", dir_ / "src"), dir_ / "tree");
    // Beside the executable wins over its parents.
    makeRoot(dir_ / "tree/build/debug/app");
    EXPECT_EQ(Resources::FindRoot(dir_ / "tree/build/debug/app/brainvoy", dir_ / "src"),
              dir_ / "tree/build/debug/app");
    // Four levels is too far: the source tree is next, then nothing.
    fs::create_directories(dir_ / "src");
    // From tree/a/b/c/d it takes four steps up to reach tree, one more than allowed. The source
    // folder is accepted here although it has neither content/ nor assets/.
    EXPECT_EQ(Resources::FindRoot(dir_ / "tree/a/b/c/d/brainvoy", dir_ / "src"), dir_ / "src");
    EXPECT_EQ(Resources::FindRoot(dir_ / "tree/a/b/c/d/brainvoy", dir_ / "nowhere"), fs::path());
    // A folder with only content/ is not a root.
    fs::create_directories(dir_ / "half/content");
    EXPECT_EQ(Resources::FindRoot(dir_ / "half/brainvoy", ""), fs::path());
}

TEST_F(ResourcesTest, DecodePictureRefusesGarbageAndHugePictures) {
    // One pixel over the limit of 4096 that the next case shows is still accepted; a height of 1
    // keeps the data small.
    std::string wide = test::EncodePng(4097, 1);
    EXPECT_EQ(
        Resources::DecodePicture({reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size()}, "wide"),
        nullptr);
    std::string png = test::EncodePng(4096, 1);
    auto picture =
        Resources::DecodePicture({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, "ok");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 4096);
    EXPECT_EQ(Resources::DecodePicture({}, "empty"), nullptr);
}

TEST_F(ResourcesTest, DecodePictureRefusesAChunkLongerThanThePicture) {
    // A PNG has 8 signature bytes and a 25-byte header chunk, which ends at byte 33. The cut at 45
    // bytes below therefore keeps the next chunk's length and type and 4 bytes of its data.
    std::string png = test::EncodePng(8, 8);
    auto decode = [](const std::string& bytes) {
        return Resources::DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                        "p");
    };
    // The intact picture must decode first, or the nulls below would prove nothing about the
    // damage.
    ASSERT_NE(decode(png), nullptr);
    // The first chunk after the signature (the header) claims 1 GB.
    std::string claimsMore = png;
    // Bytes 8 to 11 hold the first chunk's length, high byte first: 0x40000000 is 1073741824. The
    // explicit count of 4 is needed because the string would otherwise end at the first zero byte.
    claimsMore.replace(8, 4, std::string("\x40\x00\x00\x00", 4));
    EXPECT_EQ(decode(claimsMore), nullptr);
    // Cut short inside the chunk after the header.
    EXPECT_EQ(decode(png.substr(0, 45)), nullptr);
}

TEST_F(ResourcesTest, DecodePictureReadsJpegAndRefusesDamagedOnes) {
    auto decode = [](const std::string& bytes) {
        return Resources::DecodePicture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                        "j");
    };
    const std::string jpeg = EncodeJpeg(48, 32, 200, 40, 90);
    ASSERT_FALSE(jpeg.empty());
    // A Huffman table whose code counts add up to more than 256 symbols (found by fuzzing).
    std::ifstream in(BRAINVOY_SOURCE_DIR "/tests/fuzz/corpus/FuzzPicture/forged-huffman-table.jpg",
                     std::ios::binary);
    const std::string forged{std::istreambuf_iterator<char>(in), {}};
    // An unopened file would read as an empty string, which is refused as well, so without this
    // check the forged case could pass without testing the table.
    ASSERT_FALSE(forged.empty());
    // Losing the last 10 bytes of image data still gives a full-size picture, while a cut within
    // the first 40 bytes is refused.
    struct Case {
        const char* what;
        std::string bytes;
        int width;  // 0: refused
    } cases[] = {
        {"whole", jpeg, 48},
        {"entropy data cut short", jpeg.substr(0, jpeg.size() - 10), 48},
        {"cut off in the header", jpeg.substr(0, 40), 0},
        {"forged Huffman table", forged, 0},
        {"wider than 4096", EncodeJpeg(4097, 8, 0, 0, 0), 0},
        {"only the start marker", std::string("\xFF\xD8\xFF", 3), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = decode(c.bytes);
        if (c.width == 0) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, 32);
        // Holds for the shortened file too: the buffer keeps its full size of 48 x 32 x 4 = 6144
        // bytes.
        ASSERT_EQ(picture->rgba.size(), size_t{48} * 32 * 4);
        EXPECT_EQ(picture->name, "j");
        // The first pixel keeps its colour (JPEG is lossy: within a few steps).
        EXPECT_NEAR(picture->rgba[0], 200, 6);
        EXPECT_NEAR(picture->rgba[1], 40, 6);
        EXPECT_NEAR(picture->rgba[2], 90, 6);
        EXPECT_EQ(picture->rgba[3], 255);
    }
}

}  // namespace
}  // namespace bv
