// The session package: what is packed is read back by libzip and libplist, and what comes back from
// outside is read only when it is one well-formed session archive.
#include "app/sharing/IZR30SharingDataProvider.h"
#include "app/sharing/SessionKeyedArchive.h"
#include "app/sharing/VOProjectMetaData.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyUid;
using orvane::platform::foundation::PropertyValue;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;
using vesk::bramel::IZR30SharingDataProvider;
using vesk::bramel::SessionKeyedArchive;
using vesk::bramel::SoundCloudInformationObject;

using Bytes = std::vector<std::uint8_t>;

// Copies by iterator range, so NUL bytes inside the string are kept; the binary session data and
// the archives depend on that.
Bytes packageBytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector,
// not an error, so a missing file shows up later as a failed comparison or parse.
Bytes readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A zip of the given (name, bytes) entries, made with libzip.
Bytes zipOf(const fs::path& where, const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* z = zip_open(where.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The last argument of zip_source_buffer (1) hands the buffer over to libzip, which
        // releases it with free, so it has to come from malloc and must not be freed here. The
        // extra byte keeps the request above zero for an empty entry.
        auto* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* src = zip_source_buffer(z, copy, bytes.size(), 1);
        EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    // libzip writes the archive when it is closed, so the file can be read back only after this
    // call.
    EXPECT_EQ(zip_close(z), 0);
    return readBytes(where);
}

// Builds a record whose data file really exists and whose fields differ from one another, so a
// mixed-up key shows when the package is read back. The track number 123456789012 is above the
// 32-bit limit of 4294967295, so storing it in a narrower integer would change it.
std::shared_ptr<SoundCloudInformationObject> recordWithData(const fs::path& dataFile,
                                                            const std::string& data) {
    orvane::testing::writeTextFile(dataFile, data);
    auto info = std::make_shared<SoundCloudInformationObject>(true, true);
    info->dataURL = dataFile;
    info->title = "Night Drive";
    info->username = "someone";
    info->genre = "Ambient";
    info->tags = "pads";
    info->description = "late take";
    info->version = 65535;
    info->remix_track_id = 123456789012;
    return info;
}

TEST(SessionPackage, PacksOneEntryThatLibrariesOfTheFieldReadAndParsesBack) {
    TemporaryDirectory dir;
    // The length is given because the data starts with a NUL: two control bytes plus the 13
    // characters of "session bytes" make 15. Built from the literal alone, the string would be
    // empty.
    auto info = recordWithData(dir / "song.dat", std::string("\0\1session bytes", 15));
    IZR30SharingDataProvider provider(info);
    const auto package = provider.provide(dir.path());
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->extension(), ".zip");
    const std::string uuid = package->stem().string();
    // A UUID in text form is 32 hex digits and 4 hyphens, 36 characters.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_FALSE(fs::exists(dir / uuid)) << "the archive beside the package is removed";

    // libzip: one entry, named by the same UUID.
    int code = 0;
    zip_t* z = zip_open(package->c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_EQ(std::string(zip_get_name(z, 0, 0)), uuid);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
    // The buffer takes the uncompressed size from the entry's record, so a single zip_fread must
    // return exactly that many bytes.
    std::string archive(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, 0, 0);
    ASSERT_EQ(zip_fread(f, archive.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    zip_close(z);

    // libplist: a binary keyed archive whose top refers into its object table.
    ASSERT_EQ(archive.rfind("bplist00", 0), 0u);
    // fromXml is given the binary archive here, so it has to accept that format as well as the one
    // in its name.
    const auto root = PropertyList::fromXml(archive);
    ASSERT_TRUE(root);
    const auto& dict = *root->getIf<PropertyValue::Dictionary>();
    EXPECT_EQ(dict.at("$archiver"), PropertyValue("NSKeyedArchiver"));
    const auto& top = *dict.at("$top").getIf<PropertyValue::Dictionary>();
    const auto& objects = *dict.at("$objects").getIf<PropertyValue::Array>();
    // Strings are not stored in the top dictionary itself: session_name holds a UID, which is an
    // index into the object table. The version, by contrast, sits in the top dictionary as a plain
    // number.
    EXPECT_EQ(objects.at(top.at("session_name").getIf<PropertyUid>()->value), PropertyValue("Night Drive"));
    EXPECT_EQ(top.at("version"), PropertyValue(65535));

    // The same class also reads: built from bytes instead of a record, it fills sessionData and
    // sessionInfo when parse succeeds. The data is compared with its leading NUL included.
    IZR30SharingDataProvider reader(readBytes(*package));
    ASSERT_TRUE(reader.parse());
    EXPECT_EQ(*reader.sessionData(), packageBytesOf(std::string("\0\1session bytes", 15)));
    const auto& s = *reader.sessionInfo();
    EXPECT_EQ(s.name, "Night Drive");
    EXPECT_EQ(s.author, "someone");
    EXPECT_EQ(s.genre, "Ambient");
    EXPECT_EQ(s.tags, "pads");
    EXPECT_EQ(s.description, "late take");
    EXPECT_EQ(s.version, 65535);
    EXPECT_EQ(s.parentTrack, std::optional<std::int64_t>(123456789012));
    EXPECT_GT(s.created.secondsSinceReferenceDate, 7.0e8); // made now, after 2023
}

TEST(SessionPackage, ProvideGivesTranslatedDataBackAndNothingWithoutData) {
    TemporaryDirectory dir;
    auto info = recordWithData(dir / "song.dat", "x");
    info->dataTranslated = true;
    info->dataURL = dir / "already.zip";
    // already.zip is never created, so provide must return the path of translated data as it
    // stands, without opening or repacking the file.
    EXPECT_EQ(IZR30SharingDataProvider(info).provide(dir.path()), dir / "already.zip");
    // The one file counted is song.dat, written by recordWithData.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "nothing written";

    // With the flag cleared provide has to read the data file itself, so a path that does not
    // exist gives no package. A null record gives the same empty result.
    info->dataTranslated = false;
    info->dataURL = dir / "missing.dat";
    EXPECT_FALSE(IZR30SharingDataProvider(info).provide(dir.path()));
    EXPECT_FALSE(
        IZR30SharingDataProvider(std::shared_ptr<SoundCloudInformationObject>()).provide(dir.path()));
}

// Text fields are kept whole or the package is refused: a field with a NUL character or bytes that are
// not UTF-8 (once cut short at them) gives no package and leaves nothing behind; UTF-8 reads back whole.
TEST(SessionPackage, TextFieldsReadBackWholeOrThePackageIsRefused) {
    using namespace std::string_literals;
    TemporaryDirectory dir;
    auto info = recordWithData(dir / "song.dat", "x");
    // The packages go to a folder of their own, because song.dat lies in the parent and would
    // spoil the emptiness check at the end.
    fs::create_directories(dir / "out");
    struct Case {
        std::string text;
        bool packed;
    };
    // The s suffix keeps all five characters of "ab\0cd"; a plain literal would end at the NUL and
    // pass as the valid "ab". The \xff literal is split because c and d are hex digits and would
    // be read as part of the escape. A lone \xe9 opens a three-byte UTF-8 sequence that never
    // continues.
    const Case cases[] = {{"caf\u00e9 \U0001f3b9", true},
                          {"ab\0cd"s, false},
                          {"ab\xff"
                           "cd",
                           false},
                          {"caf\xe9", false}};
    for (const Case& c : cases) {
        // One field is spoiled at a time and restored afterwards, so a refusal can be traced to
        // that field.
        for (std::string* field : {&info->genre, &info->description}) {
            const std::string kept = *field;
            *field = c.text;
            // The archive is checked on its own and again through provide: a refused text gives
            // empty bytes from the first and no package from the second.
            const auto bytes = IZR30SharingDataProvider::archiveBytes(*info, {1, 2}, 10.0);
            EXPECT_EQ(!bytes.empty(), c.packed) << c.text.size();
            const auto package = IZR30SharingDataProvider(info).provide(dir / "out");
            EXPECT_EQ(package.has_value(), c.packed) << c.text.size();
            if (c.packed) {
                IZR30SharingDataProvider back(Bytes(bytes.begin(), bytes.end()));
                ASSERT_TRUE(back.parse());
                EXPECT_EQ(field == &info->genre ? back.sessionInfo()->genre : back.sessionInfo()->description,
                          c.text);
                fs::remove(*package);
            }
            *field = kept;
        }
    }
    // Accepted packages were removed in the loop, so anything still here would be left over from
    // packing.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// Bytes that are a bare keyed archive need no zip around them. A key the reader does not know is
// passed over, and absent keys take defaults: "Untitled" for the name, an empty author, version 0
// and no parent track.
TEST(SessionPackage, AnArchiveWithoutZipIsReadDirectlyWithTheDefaults) {
    SessionKeyedArchive archive;
    archive.encodeData("session_data", packageBytesOf("abc"));
    archive.encodeString("unknown_key", "ignored");
    IZR30SharingDataProvider reader(packageBytesOf(archive.archivedData()));
    ASSERT_TRUE(reader.parse());
    EXPECT_EQ(*reader.sessionData(), packageBytesOf("abc"));
    EXPECT_EQ(reader.sessionInfo()->name, "Untitled");
    EXPECT_EQ(reader.sessionInfo()->author, "");
    EXPECT_EQ(reader.sessionInfo()->version, 0);
    EXPECT_FALSE(reader.sessionInfo()->parentTrack.has_value());
}

TEST(SessionPackage, RefusesEveryPackageThatIsNotOneSessionArchive) {
    TemporaryDirectory dir;
    // Points the temporary folder into the test's own directory, so that whatever parse unpacks
    // there can be checked for removal.
    ScopedEnvironment runtime("ORVANE_TMPDIR", (dir / "runtime").string());
    fs::create_directories(dir / "runtime");
    // Holds a name and no session data, so the successful read at the end also shows that the data
    // is not required.
    SessionKeyedArchive good;
    good.encodeString("session_name", "fine");
    const std::string goodBytes = good.archivedData();
    // This archive and the next two use a known key with a value of the wrong type. That must fail
    // the whole parse, not fall back to the default an absent key gets.
    SessionKeyedArchive wrongName;
    wrongName.encodeData("session_name", packageBytesOf("not a string"));
    SessionKeyedArchive wrongVersion;
    wrongVersion.encodeString("version", "7");
    SessionKeyedArchive wrongDate;
    wrongDate.encodeNumber("created", 5);
    // A top key that points past the object table.
    PropertyValue dangling(
        PropertyValue::Dictionary{{"$archiver", PropertyValue("NSKeyedArchiver")},
                                  {"$top", PropertyValue::Dictionary{{"session_name", PropertyUid{99}}}},
                                  {"$objects", PropertyValue::Array{PropertyValue("$null")}}});

    struct Case {
        const char* what;
        Bytes raw;
    };
    // The broken archives come both zipped and bare, so both ways into the reader are covered. The
    // dangling reference asks for object 99 in a table whose one valid index is 0. The truncated
    // zip has the signature of a local file header but no central directory.
    const Case cases[] = {
        {"two entries", zipOf(dir / "two.zip", {{"A", goodBytes}, {"B", goodBytes}})},
        {"a zip-slip entry", zipOf(dir / "slip.zip", {{"../escaped", goodBytes}})},
        {"a folder entry only", zipOf(dir / "folder.zip", {{"A/inner", goodBytes}})},
        {"a wrong-typed name", zipOf(dir / "name.zip", {{"A", wrongName.archivedData()}})},
        {"a wrong-typed version", packageBytesOf(wrongVersion.archivedData())},
        {"a date that is a number", packageBytesOf(wrongDate.archivedData())},
        {"a dangling reference", packageBytesOf(PropertyList::toBinary(dangling))},
        {"an XML property list", packageBytesOf(PropertyList::toXml(PropertyValue::Dictionary{
                                     {"$archiver", PropertyValue("NSKeyedArchiver")}}))},
        {"a truncated zip", Bytes(packageBytesOf("PK\3\4garbage"))},
        {"nothing", Bytes{}},
    };
    // A failed parse must leave both results empty, so a caller cannot pick up half-read fields.
    for (const Case& c : cases) {
        IZR30SharingDataProvider reader(c.raw);
        EXPECT_FALSE(reader.parse()) << c.what;
        EXPECT_FALSE(reader.sessionInfo().has_value()) << c.what;
        EXPECT_FALSE(reader.sessionData().has_value()) << c.what;
    }
    // "../escaped" would land here if unpacked straight into the runtime folder. From a private
    // folder inside it, the entry would land in the runtime folder, which the next check covers.
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_TRUE(fs::is_empty(dir / "runtime")) << "the private folders are gone";
    // The same archive in a well-formed package reads.
    IZR30SharingDataProvider reader(zipOf(dir / "one.zip", {{"A", goodBytes}}));
    EXPECT_TRUE(reader.parse());
    EXPECT_EQ(reader.sessionInfo()->name, "fine");
}

} // namespace

namespace {

// Slash and colon each become an underscore, so the name can serve as one path component. The
// identifier is made per object and carried over by copy, while a separately built item gets
// another.
TEST(SharedItemRecord, NameIsPathSafeAndTheCopyKeepsTheIdentifier) {
    vesk::bramel::VOProjectMetaData item("a/b:c");
    EXPECT_EQ(item.name(), "a_b_c");
    EXPECT_EQ(item.identifier().size(), 36u);
    // The value comes first and the key second: this stores "v" under "k".
    item.addAttribute("v", "k");
    const auto copy = item.copy();
    EXPECT_EQ(copy.name(), "a_b_c");
    EXPECT_EQ(copy.identifier(), item.identifier());
    EXPECT_EQ(copy.attributeForKey("k"), std::optional<std::string>("v"));
    EXPECT_NE(vesk::bramel::VOProjectMetaData("x").identifier(), item.identifier());
}

} // namespace
