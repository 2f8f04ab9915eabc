#include "platform/Files.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

const uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.c_str());
}

std::string PathOf(const FSRef& ref)
{
    uint8_t buffer[2048] = {};
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) {
        return "<failed>";
    }
    return reinterpret_cast<const char*>(buffer);
}

// The names of a folder's items as readdir gives them, without "." and "..".
std::vector<std::string> ReaddirNames(const fs::path& folder)
{
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (const dirent* entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(directory);
    return names;
}

// Every item of the listing, one fetch at a time, until the listing ends.
std::vector<std::string> ListOneByOne(FSIterator iterator)
{
    std::vector<std::string> paths;
    for (;;) {
        FSRef item;
        ItemCount count = 99;
        const OSErr result =
            FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, kFSCatInfoNone, nullptr, &item, nullptr, nullptr);
        if (result != noErr || count == 0) {
            EXPECT_EQ(result, kFSErrorNoMoreItems);
            EXPECT_EQ(count, 0u);
            return paths;
        }
        EXPECT_EQ(count, 1u);
        paths.push_back(PathOf(item));
    }
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        real = fs::canonical(temp.path());
        zoqtest::WriteFile(real / "real/file.txt", "x");
        fs::create_directories(real / "real/inner");
        fs::create_directory_symlink(real / "real", real / "link");
        fs::create_symlink(real / "real/file.txt", real / "filelink");
        fs::create_symlink(real / "nothing", real / "dangling");
    }

    zoqtest::TempDir temp;
    fs::path real;  // the temporary folder with every component resolved
};

TEST_F(FilesTest, PathMakeRefResolvesFoldersAndKeepsTheLastName)
{
    struct Case {
        std::string path;
        std::string expected;
        bool isDirectory;
    };
    // A temporary folder reached through its unresolved name as well.
    const std::string raw = temp.path().string();
    const std::vector<Case> cases = {
        {raw + "/real/file.txt", real / "real/file.txt", false},
        {raw + "/real", real / "real", true},
        {raw + "/real/", real / "real", true},
        {raw + "/real//", real / "real", true},
        {raw + "/real/.", real / "real", true},
        {raw + "/real/inner/..", real / "real", true},
        {raw + "/link/file.txt", real / "real/file.txt", false},
        {raw + "/link", real / "link", true},  // a link to a folder stays the link, and is a folder
        {raw + "/filelink", real / "filelink", false},
        {"/", "/", true},
    };
    for (const auto& c : cases) {
        FSRef ref;
        Boolean isDirectory = !c.isDirectory;
        ASSERT_EQ(FSPathMakeRef(Bytes(c.path), &ref, &isDirectory), noErr) << c.path;
        EXPECT_EQ(PathOf(ref), c.expected) << c.path;
        EXPECT_EQ(bool(isDirectory), c.isDirectory) << c.path;
    }
}

TEST_F(FilesTest, PathMakeRefTakesARelativePathFromTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    fs::current_path(real / "real");
    FSRef ref;
    Boolean isDirectory = true;
    const OSStatus result = FSPathMakeRef(Bytes("file.txt"), &ref, &isDirectory);
    fs::current_path(before);
    ASSERT_EQ(result, noErr);
    EXPECT_EQ(PathOf(ref), (real / "real/file.txt").string());
    EXPECT_FALSE(isDirectory);
}

TEST_F(FilesTest, PathMakeRefFailsOnWhatCannotBeResolved)
{
    const std::string tooLong = "/" + std::string(5000, 'a');
    for (const std::string& path : {std::string(), (real / "nothing").string(), (real / "dangling").string(),
                                    (real / "real/file.txt/x").string(), tooLong}) {
        FSRef ref;
        std::memset(&ref, 'z', sizeof ref);
        Boolean isDirectory = true;
        EXPECT_NE(FSPathMakeRef(Bytes(path), &ref, &isDirectory), noErr) << path;
        EXPECT_FALSE(isDirectory) << path;
        EXPECT_EQ(ref.path[0], '\0') << path;
    }
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), kFSErrorBadArgument);
    EXPECT_EQ(FSPathMakeRef(Bytes("/"), nullptr, nullptr), kFSErrorBadArgument);
    EXPECT_EQ(FSPathMakeRef(Bytes("/"), &ref, nullptr), noErr);  // the flag is optional
}

TEST_F(FilesTest, RefMakePathFailsWhenThePathDoesNotFit)
{
    FSRef ref;
    const std::string path = (real / "real/file.txt").string();
    ASSERT_EQ(FSPathMakeRef(Bytes(path), &ref, nullptr), noErr);

    std::vector<uint8_t> exact(path.size() + 1, 0xff);
    ASSERT_EQ(FSRefMakePath(&ref, exact.data(), static_cast<uint32_t>(exact.size())), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(exact.data())), path);

    std::vector<uint8_t> shorter(path.size(), 0xff);
    EXPECT_EQ(FSRefMakePath(&ref, shorter.data(), static_cast<uint32_t>(shorter.size())), kFSErrorTooLong);
    EXPECT_EQ(shorter[0], 0xff);  // nothing written
    EXPECT_EQ(FSRefMakePath(nullptr, exact.data(), 10), kFSErrorBadArgument);
    EXPECT_EQ(FSRefMakePath(&ref, nullptr, 10), kFSErrorBadArgument);
}

TEST_F(FilesTest, IteratorListsInReaddirOrderBelowTheResolvedFolder)
{
    for (int i = 0; i < 20; ++i) {
        zoqtest::WriteFile(real / "real" / ("item" + std::to_string(i)), "");
    }
    std::vector<std::string> expected;
    for (const auto& name : ReaddirNames(real / "real")) {
        expected.push_back((real / "real" / name).string());
    }
    ASSERT_EQ(expected.size(), 22u);

    // Listed through the link, the items are named below the folder itself.
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "link").string()), &folder, nullptr), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(ListOneByOne(iterator), expected);
    EXPECT_EQ(ListOneByOne(iterator), std::vector<std::string>{});  // the end stays the end
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
}

TEST_F(FilesTest, IteratorFetchesSeveralItemsAtOnce)
{
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "real").string()), &folder, nullptr), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    FSRef items[3];
    ItemCount count = 0;
    Boolean changed = true;
    ASSERT_EQ(FSGetCatalogInfoBulk(iterator, 3, &count, &changed, kFSCatInfoNone, nullptr, items, nullptr, nullptr),
              noErr);
    EXPECT_EQ(count, 2u);  // file.txt and inner
    EXPECT_FALSE(changed);
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 3, &count, nullptr, kFSCatInfoNone, nullptr, items, nullptr, nullptr),
              kFSErrorNoMoreItems);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
}

TEST_F(FilesTest, IteratorRefusesWhatItCannotList)
{
    FSIterator iterator = reinterpret_cast<FSIterator>(1);
    FSRef file;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "real/file.txt").string()), &file, nullptr), noErr);
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), kFSErrorCannotList);
    EXPECT_EQ(iterator, nullptr);

    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "real").string()), &folder, nullptr), noErr);
    EXPECT_EQ(FSOpenIterator(&folder, 1, &iterator), kFSErrorBadArgument);  // only flat listings
    EXPECT_EQ(FSOpenIterator(nullptr, kFSIterateFlat, &iterator), kFSErrorBadArgument);
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateFlat, nullptr), kFSErrorBadArgument);
    EXPECT_EQ(FSCloseIterator(nullptr), kFSErrorBadArgument);

    // The folder went away between resolving and listing.
    fs::remove_all(real / "real");
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), kFSErrorCannotList);
    EXPECT_EQ(iterator, nullptr);
}

TEST_F(FilesTest, BulkFetchRefusesRequestsItCannotAnswer)
{
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "real").string()), &folder, nullptr), noErr);
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    FSRef item;
    ItemCount count = 5;
    auto* someRecord = reinterpret_cast<FSSpec*>(&item);
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, 1, nullptr, &item, nullptr, nullptr),
              kFSErrorBadArgument);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, 0, nullptr, &item, someRecord, nullptr),
              kFSErrorBadArgument);
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 1, &count, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              kFSErrorBadArgument);
    EXPECT_EQ(FSGetCatalogInfoBulk(iterator, 1, nullptr, nullptr, 0, nullptr, &item, nullptr, nullptr),
              kFSErrorBadArgument);
    EXPECT_EQ(FSGetCatalogInfoBulk(nullptr, 1, &count, nullptr, 0, nullptr, &item, nullptr, nullptr),
              kFSErrorBadArgument);
    // The refused requests took nothing from the listing.
    EXPECT_EQ(ListOneByOne(iterator).size(), 2u);
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
}

TEST_F(FilesTest, ClosingAnIteratorGivesBackItsDescriptor)
{
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(Bytes((real / "real").string()), &folder, nullptr), noErr);
    const int before = zoqtest::CountOpenFiles();
    FSIterator iterator = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    EXPECT_EQ(zoqtest::CountOpenFiles(), before + 1);
    ListOneByOne(iterator);
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
    EXPECT_EQ(zoqtest::CountOpenFiles(), before);
}

}  // namespace
