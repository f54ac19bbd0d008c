// The stored settings: first run, completion of an older file, repair of a damaged one, saving on
// change, and the values the settings apply to the engine.
#include "app/engine/Engine.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/EngineBindings.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/shell/SettingsTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vesk::bramel;
using orvane::platform::foundation::PropertyValue;
using orvane::testsupport::RecordingSettingsEngine;
using orvane::testsupport::SettingsFile;

// A quiet spell longer than the test can last, so the timer never writes. What reaches the file
// then comes from an immediate write, saveData, loadData or the manager's end.
constexpr auto kNeverQuiet = std::chrono::hours(1);

// Adds up the rows of the sections that are lists; a section of another type adds nothing.
std::size_t rowCount(const SettingDictionary& table) {
    std::size_t rows = 0;
    for (const auto& [key, section] : table) {
        if (const auto* array = section.getIf<SettingArray>())
            rows += array->size();
    }
    return rows;
}

// The caller must pass settings whose table is present and is a dictionary, since the result of
// getIf is not tested. The reference points into the argument, so the argument must outlive it.
const SettingDictionary& ccTable(const SettingDictionary& settings) {
    return *settings.at("MIDI CC Settings").getIf<SettingDictionary>();
}

// Lets a test notice that the file was replaced by a new one. A failed stat gives 0.
std::uint64_t inodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_ino) : 0;
}

// A generous bound for polling until a condition holds.
constexpr auto kWaitLimit = std::chrono::seconds(30);

TEST(SettingsRecord, FirstRunWritesEveryKeyAndTheDefaultTableAndAppliesTheDefaults) {
    SettingsFile file;
    auto defaults = file.open();
    RecordingSettingsEngine engine;
    // Construction alone has to write the file: it is read back below before loadData is called.
    BramelSettingDataManager manager(*defaults, &engine);

    const auto stored = file.stored();
    ASSERT_TRUE(stored.has_value());
    // The count and the loop belong together: the loop finds the expected keys, and the count
    // shows that no others were written.
    EXPECT_EQ(stored->size(), 11u);
    for (const auto& key : BramelSettingKeys)
        EXPECT_TRUE(stored->count(key)) << key;
    EXPECT_EQ(ccTable(*stored).size(), 7u);
    EXPECT_EQ(rowCount(ccTable(*stored)), 50u);
    EXPECT_EQ(*stored, BramelSettingRecord::createDefaultSetting());
    EXPECT_EQ(*stored->at("Velocity Curve Point").getIf<std::string>(), "{0.5, 0.5}");
    // Rows keep their order: the clav section's pickups sit at rows 4 and 5.
    const auto& clav = *ccTable(*stored).at("BramelMidiSettingsClav").getIf<SettingArray>();
    EXPECT_EQ(*clav[4].getIf<SettingDictionary>()->at("Name").getIf<std::string>(), "Pickup - C/D");
    EXPECT_EQ(*clav[5].getIf<SettingDictionary>()->at("Value").getIf<std::int64_t>(), 70);

    // This flag is static and outlives a single test. It is set to false here so that the true
    // found after loadData must come from the stored default.
    vesk::uilayer::BramelAssignableControlLayer::SetInitialOrganPedalRotary(false);
    ASSERT_TRUE(manager.loadData());
    const auto& applied = engine.applied;
    EXPECT_EQ(applied.curveX, 0.5f);
    EXPECT_EQ(applied.curveY, 0.5f);
    // The recorded channel and transpose are optionals, so comparing them with 0 also proves that
    // the engine was called at all.
    EXPECT_EQ(applied.midiChannel, 0);
    EXPECT_EQ(applied.syncMode, 0);
    EXPECT_EQ(applied.tempo, 128.0f);
    // The file holds the tuning in tenths of a hertz: the default 4400 reaches the engine as
    // 440.0.
    EXPECT_EQ(applied.masterTuneHz, 440.0f);
    EXPECT_EQ(applied.transpose, 0);
    EXPECT_EQ(applied.monoMix, false);
    EXPECT_EQ(applied.smoothSoundTransition, true);
    // No control layer yet: the pedal mode waits for it.
    EXPECT_TRUE(vesk::uilayer::BramelAssignableControlLayer::GetInitialOrganPedalRotary());
}

TEST(SettingsRecord, AnOlderFileIsCompletedAndSavedOnce) {
    SettingsFile file;
    // An older file is imitated by taking the full defaults and removing a key and a section.
    SettingDictionary old = BramelSettingRecord::createDefaultSetting();
    old.erase("SST On");
    // Differs from the default 4400, so finding it afterwards shows that completion did not
    // overwrite a stored value.
    old.at("Master Tune") = PropertyValue(std::int64_t(4350));
    auto& table = *old.at("MIDI CC Settings").getIf<SettingDictionary>();
    table.erase("BramelMidiSettingsEffect");
    // A section of other rows than the default is kept as it is.
    table.at("BramelMidiSettingsOrgan") = PropertyValue(SettingArray{PropertyValue(
        SettingDictionary{{"Name", PropertyValue("Rotation - Slow/Fast")}, {"Value", PropertyValue(1)}})});
    file.write(PropertyValue(old));

    {
        // The record completes and saves the settings in its constructor. The block closes it and
        // its store before the file is read back.
        auto defaults = file.open();
        BramelSettingRecord record(*defaults);
    }
    const auto completed = file.stored();
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->at("SST On"), PropertyValue(true));
    EXPECT_EQ(completed->at("Master Tune"), PropertyValue(std::int64_t(4350)));
    EXPECT_EQ(ccTable(*completed).at("BramelMidiSettingsEffect"),
              BramelSettingRecord::createDefaultMidiCCSettings().at("BramelMidiSettingsEffect"));
    // Completion adds missing sections but does not fill up a section that is present: the one
    // valid row stays the only one.
    EXPECT_EQ(ccTable(*completed).at("BramelMidiSettingsOrgan").getIf<SettingArray>()->size(), 1u);

    // Complete now: a second start reads it and writes nothing.
    const std::uint64_t inode = inodeOf(file.path);
    {
        auto defaults = file.open();
        BramelSettingRecord record(*defaults);
        // The inode was taken before this second start. Had completion run again and replaced the
        // file, the comparison after the block would see a different one.
        EXPECT_EQ(record.dictionarySetting(), *completed);
    }
    EXPECT_EQ(inodeOf(file.path), inode);
}

TEST(SettingsRecord, ADamagedFileKeepsWhatIsGoodAndIsRewrittenWhole) {
    SettingsFile file;
    SettingDictionary hostile;
    hostile.emplace("Mono Mix", PropertyValue("yes"));                                 // wrong type
    hostile.emplace("Tempo", PropertyValue(std::numeric_limits<double>::quiet_NaN())); // not finite
    hostile.emplace("Velocity Curve Point", PropertyValue("{0.5; 0.5}"));              // does not parse
    hostile.emplace("Midi Channel", PropertyValue(SettingArray{PropertyValue(1)}));    // wrong type
    hostile.emplace("Transpose", PropertyValue(std::int64_t(-5)));                     // good
    hostile.emplace("SST On", PropertyValue(false));                                   // good
    hostile.emplace("Someone Else's Key", PropertyValue("kept"));                      // unknown: kept
    SettingDictionary table;
    // Every row in this list is well formed; it is the length that makes the section unacceptable,
    // and the default section takes its place.
    SettingArray huge(
        100000, PropertyValue(SettingDictionary{{"Name", PropertyValue("x")}, {"Value", PropertyValue(1)}}));
    table.emplace("BramelMidiSettingsAPiano", PropertyValue(std::move(huge)));
    table.emplace("BramelMidiSettingsEPiano", PropertyValue("not a list"));
    // Starts from the default rows, so the rows not changed below stay valid and the repair can be
    // judged row by row.
    SettingArray rows = *BramelSettingRecord::createDefaultMidiCCSettings()
                             .at("BramelMidiSettingsClav")
                             .getIf<SettingArray>();
    // Three kinds of broken row follow: a value of 300, a row without a name and a row that is no
    // dictionary. Each must fall back to the default row at the same position.
    rows[0] = PropertyValue(
        SettingDictionary{{"Name", PropertyValue("Filter - Presence")}, {"Value", PropertyValue(300)}});
    rows[1] = PropertyValue(SettingDictionary{{"Value", PropertyValue(5)}});
    rows[2] = PropertyValue(7);
    // A well-formed row with a value of its own. It must survive although the rows before it are
    // replaced.
    rows[3] = PropertyValue(
        SettingDictionary{{"Name", PropertyValue("Filter - Bass")}, {"Value", PropertyValue(9)}});
    // This row lies past the end of the default section, so there is no default row to take its
    // place and it is dropped.
    rows.push_back(PropertyValue("an extra broken row"));
    table.emplace("BramelMidiSettingsClav", PropertyValue(rows));
    hostile.emplace("MIDI CC Settings", PropertyValue(std::move(table)));
    file.write(PropertyValue(hostile));

    auto defaults = file.open();
    RecordingSettingsEngine engine;
    BramelSettingDataManager manager(*defaults, &engine);
    const SettingDictionary defaultSettings = BramelSettingRecord::createDefaultSetting();
    const SettingDictionary defaultTable = BramelSettingRecord::createDefaultMidiCCSettings();
    // A reference into the manager's record, not a copy, so it is usable just as long as the
    // manager lives.
    const SettingDictionary& repaired = manager.settingRecord().dictionarySetting();

    // The first four keys were stored with bad values and the last two were never stored. Both
    // causes must end at the default.
    for (const char* key :
         {"Mono Mix", "Tempo", "Velocity Curve Point", "Midi Channel", "Master Tune", "Keyboard Animation"}) {
        EXPECT_EQ(repaired.at(key), defaultSettings.at(key)) << key;
    }
    EXPECT_EQ(repaired.at("Transpose"), PropertyValue(std::int64_t(-5)));
    EXPECT_EQ(repaired.at("SST On"), PropertyValue(false));
    EXPECT_EQ(repaired.at("Someone Else's Key"), PropertyValue("kept"));
    const SettingDictionary& repairedTable = ccTable(repaired);
    EXPECT_EQ(repairedTable.size(), 7u);
    // Three different faults lead to the same repair: a list that is too long, a value that is no
    // list and a section that is absent.
    for (const char* section :
         {"BramelMidiSettingsAPiano", "BramelMidiSettingsEPiano", "BramelMidiSettingsOrgan"}) {
        EXPECT_EQ(repairedTable.at(section), defaultTable.at(section)) << section;
    }
    // Broken rows take their default rows, the good one stays, the broken extra row is gone.
    const auto& clav = *repairedTable.at("BramelMidiSettingsClav").getIf<SettingArray>();
    const auto& clavDefault = *defaultTable.at("BramelMidiSettingsClav").getIf<SettingArray>();
    // The sizes must agree before the rows are indexed below.
    ASSERT_EQ(clav.size(), clavDefault.size());
    for (std::size_t row : {0u, 1u, 2u})
        EXPECT_EQ(clav[row], clavDefault[row]) << row;
    EXPECT_EQ(*clav[3].getIf<SettingDictionary>()->at("Value").getIf<std::int64_t>(), 9);

    // The repair is written back during construction, so the file already equals the record in
    // memory before loadData runs.
    EXPECT_EQ(file.stored(), repaired);
    ASSERT_TRUE(manager.loadData());
    // The stored tempo was not a number. The engine receives the default in its place, while the
    // good transpose passes through unchanged.
    EXPECT_EQ(engine.applied.tempo, 128.0f);
    EXPECT_EQ(engine.applied.transpose, -5);
}

TEST(SettingsRecord, UnreadableFilesAndForeignValuesStartFromTheDefaults) {
    // Two ways to have no usable settings: bytes that do not parse, and a file that parses but
    // holds a number where the settings dictionary belongs.
    for (const bool garbageFile : {true, false}) {
        SettingsFile file;
        if (garbageFile) {
            // The length is given explicitly because the text begins with a zero byte, at which a
            // plain C string would end. The 22 counts the 21 characters written here and the
            // literal's closing zero.
            orvane::testing::writeTextFile(file.path, std::string("\x00\xff<plist>never closed", 22));
        } else {
            file.write(PropertyValue(std::int64_t(12)));
        }
        auto defaults = file.open();
        BramelSettingRecord record(*defaults);
        EXPECT_EQ(record.dictionarySetting(), BramelSettingRecord::createDefaultSetting()) << garbageFile;
        EXPECT_EQ(file.stored(), BramelSettingRecord::createDefaultSetting()) << garbageFile;
    }
}

TEST(SettingsRecord, MasterTuneAndOtherStoredValuesReachTheEngine) {
    struct Case {
        std::int64_t storedTune;
        float hertz;
    };
    // A stored 0 counts as not set and gives 440 Hz. It is not moved to the nearest bound, which
    // would be 420 Hz.
    for (const Case c : {Case{0, 440.0f}, Case{4350, 435.0f}, Case{4400, 440.0f}}) {
        SettingsFile file;
        SettingDictionary settings = BramelSettingRecord::createDefaultSetting();
        settings.at("Master Tune") = PropertyValue(c.storedTune);
        // These values differ from the defaults, so the checks below cannot pass by falling back
        // to a default.
        settings.at("Velocity Curve Point") = PropertyValue("{0.25, 0.75}");
        settings.at("Midi Channel") = PropertyValue(std::int64_t(3));
        settings.at("MIDI Sync Mode") = PropertyValue(std::int64_t(2));
        settings.at("Tempo") = PropertyValue(96.5);
        settings.at("Mono Mix") = PropertyValue(true);
        file.write(PropertyValue(settings));
        auto defaults = file.open();
        RecordingSettingsEngine engine;
        BramelSettingDataManager manager(*defaults, &engine);
        ASSERT_TRUE(manager.loadData());
        // The stored number is divided by ten, so 4350 becomes 435.0. The comparison allows for
        // float rounding.
        EXPECT_FLOAT_EQ(*engine.applied.masterTuneHz, c.hertz) << c.storedTune;
        EXPECT_EQ(engine.applied.curveX, 0.25f);
        EXPECT_EQ(engine.applied.curveY, 0.75f);
        EXPECT_EQ(engine.applied.midiChannel, 3);
        EXPECT_EQ(engine.applied.syncMode, 2);
        EXPECT_EQ(engine.applied.tempo, 96.5f);
        EXPECT_EQ(engine.applied.monoMix, true);
    }
}

TEST(SettingsRecord, NothingStoredMeansNothingApplied) {
    SettingsFile file;
    auto defaults = file.open();
    RecordingSettingsEngine engine;
    BramelSettingDataManager manager(*defaults, &engine);
    // The constructor has just stored the defaults, so the entry is removed behind the manager's
    // back to reach a state with nothing stored.
    ASSERT_TRUE(defaults->removeObject(kOrvaneSettingsKey));
    EXPECT_FALSE(manager.loadData());
    // The recorder has been attached since construction, so a count of 0 also shows that the
    // constructor applies no curve by itself.
    EXPECT_EQ(engine.applied.curveCount, 0);
    EXPECT_FALSE(engine.applied.masterTuneHz.has_value());
}

TEST(SettingsRecord, PointTextRoundTripsAndRejectsOtherText) {
    // 0.1 and 0.3 have no exact binary form and 1e-7 is very small, so the text must carry enough
    // digits to give back the same point.
    for (const SettingPoint point : {SettingPoint{0.5, 0.5}, SettingPoint{0.25, 0.75}, SettingPoint{0.1, 0.3},
                                     SettingPoint{0, 1}, SettingPoint{1e-7, 0.999999}}) {
        EXPECT_EQ(SettingPointFromString(StringFromSettingPoint(point)), point)
            << StringFromSettingPoint(point);
    }
    EXPECT_EQ(StringFromSettingPoint({0.25, 0.75}), "{0.25, 0.75}");
    // Spaces around the braces are accepted, and the space after the comma may be missing.
    EXPECT_EQ(SettingPointFromString(" {0.3,0.7} "), (SettingPoint{0.3, 0.7}));
    // Besides missing parts and trailing text, "nan" and "inf" are refused. Common number parsers
    // accept those words, so the result must also be checked for being finite.
    for (const char* text :
         {"", "{0.5}", "{0.5, 0.5", "0.5, 0.5", "{a, b}", "{0.5, 0.5} x", "{nan, 0.5}", "{inf, 1}"}) {
        EXPECT_FALSE(SettingPointFromString(text).has_value()) << text;
    }
}

TEST(SettingsRecord, SettersApplyThenStoreAndGettersReadBack) {
    SettingsFile file;
    auto defaults = file.open();
    RecordingSettingsEngine engine;
    BramelSettingDataManager manager(*defaults, &engine, kNeverQuiet);
    manager.setVelocityCurvePoint({0.25, 0.75});
    // 0x105 is 261. Limiting it to the range gives 16, whereas keeping just the low byte would
    // have given channel 5.
    manager.setMidiChannel(0x105); // beyond the last channel: the last channel
    manager.setMasterTune(4420);
    manager.setTranspose(-12);
    manager.setSyncMode(1);
    manager.setTempo(90.0f);
    manager.setMonoMix(true);
    manager.setSmoothSoundTransitionEnabled(false);
    manager.setOrganPedalRotary(false);

    EXPECT_EQ(engine.applied.curveX, 0.25f);
    EXPECT_EQ(engine.applied.midiChannel, 16);
    // The setter takes tenths of a hertz like the stored value, so 4420 reaches the engine as
    // 442.0.
    EXPECT_FLOAT_EQ(*engine.applied.masterTuneHz, 442.0f);
    EXPECT_EQ(engine.applied.transpose, -12);
    EXPECT_EQ(engine.applied.syncMode, 1);
    EXPECT_EQ(engine.applied.tempo, 90.0f);
    EXPECT_EQ(engine.applied.monoMix, true);
    EXPECT_EQ(engine.applied.smoothSoundTransition, false);

    // With the long quiet spell most of these changes have not been written yet, so the getters
    // must answer from the record in memory.
    EXPECT_EQ(manager.velocityCurvePoint(), (SettingPoint{0.25, 0.75}));
    EXPECT_EQ(manager.getMidiChannel(), 16);
    EXPECT_EQ(manager.getMasterTune(), 4420);
    EXPECT_EQ(manager.getTranspose(), -12);
    EXPECT_EQ(manager.getSyncMode(), 1);
    EXPECT_EQ(manager.getTempo(), 90.0f);
    EXPECT_TRUE(manager.isMonoMix());
    EXPECT_FALSE(manager.isSmoothSoundTransitionEnabled());
    EXPECT_FALSE(manager.isOrganPedalRotary());
    // Types as stored: integer, float, bool.
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingMasterTune)->type(),
              PropertyValue::Type::Integer);
    // The tempo was set to a whole number, 90, and must still be stored as a real so that its type
    // does not depend on its value.
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingTempo)->type(),
              PropertyValue::Type::Real);
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingMonoMix)->type(),
              PropertyValue::Type::Bool);

    // Absent values read as the Part's fallbacks.
    for (int index = 0; index < kBramelSettingKeyCount; ++index)
        manager.settingRecord().setSettingInformation(index, std::nullopt);
    // With the keys removed, the getters do not use the first-run defaults throughout: the point
    // reads {0, 0} instead of {0.5, 0.5}, the tempo 0 instead of 128 and smooth transition false
    // instead of true. The tuning still reads 4400.
    EXPECT_EQ(manager.velocityCurvePoint(), (SettingPoint{0, 0}));
    EXPECT_EQ(manager.getMasterTune(), 4400);
    EXPECT_EQ(manager.getTempo(), 0.0f);
    EXPECT_FALSE(manager.isSmoothSoundTransitionEnabled());
    EXPECT_TRUE(manager.getMidiCCSettings().empty());
}

TEST(SettingsRecord, AChangeAfterAQuietSpellIsOnDiskBeforeTheSetterReturns) {
    SettingsFile file;
    // A separate process is needed because the manager has to die without its destructor, which
    // would otherwise write the change and hide a late write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the store itself and makes no test assertions, as the result is judged
        // by the parent from the file.
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults);
        // The constructor stores the default 4400, so finding 4321 later proves that the setter
        // itself wrote to the file.
        manager.setMasterTune(4321);
        // Killed at once: no destructor, no flush.
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    // Waiting for this child ensures that the file is read after the child has ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that left in any other way, such as through _exit, did not test the sudden end, so
    // the test stops here.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    const auto stored = file.stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("Master Tune"), PropertyValue(std::int64_t(4321)));
}

TEST(SettingsRecord, QuickChangesAreGatheredAndNeverLost) {
    // Reads the tuning from the file and not from the manager. It gives -1 when nothing is stored
    // or the value is no integer.
    const auto storedTune = [](const SettingsFile& file) {
        const auto stored = file.stored();
        return stored ? stored->at("Master Tune").toInteger().value_or(-1) : -1;
    };
    // Within the spell a change waits; saveData, a reload and the end of the manager write it.
    {
        SettingsFile file;
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults, nullptr, kNeverQuiet);
        // The first change after a quiet spell is written at once. The next one, 4420, falls
        // within the spell, so the file still shows 4410 until saveData is called.
        manager.setMasterTune(4410);
        EXPECT_EQ(storedTune(file), 4410);
        manager.setMasterTune(4420);
        EXPECT_EQ(storedTune(file), 4410);
        EXPECT_TRUE(manager.saveData());
        EXPECT_EQ(storedTune(file), 4420);

        manager.setMasterTune(4430);
        // The reload has to write the waiting 4430 before it reads. Otherwise it would bring back
        // the 4420 in the file and lose the change.
        ASSERT_TRUE(manager.loadData());
        EXPECT_EQ(manager.getMasterTune(), 4430);
        EXPECT_EQ(storedTune(file), 4430);

        manager.setTranspose(3);
        manager.setMasterTune(4440);
        // Both changes are still waiting when the block ends, so it falls to the manager's
        // destructor to write them.
        EXPECT_EQ(storedTune(file), 4430);
    }
    // With a short spell the last of a burst reaches the file on its own.
    {
        SettingsFile file;
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults, nullptr, std::chrono::milliseconds(20));
        for (int tune = 4401; tune <= 4420; ++tune)
            manager.setMasterTune(tune);
        // The manager is still alive here, so its destructor cannot be what wrote 4420. The check
        // polls because the write happens some time after the last setter has returned.
        EXPECT_TRUE(orvane::testing::waitFor(kWaitLimit, [&] { return storedTune(file) == 4420; }));
    }
}

TEST(SettingsRecord, TheEndOfTheManagerWritesWhatWaits) {
    SettingsFile file;
    {
        auto defaults = file.open();
        // Declared after the store and therefore destroyed before it, so the store is still there
        // for the manager's last write.
        BramelSettingDataManager manager(*defaults, nullptr, kNeverQuiet);
        manager.setTranspose(1);
        // The first change may be written at once, but this one comes within the quiet spell.
        // Finding 7 in the file thus proves the write at the manager's end.
        manager.setTranspose(7);
    }
    EXPECT_EQ(file.stored()->at("Transpose"), PropertyValue(std::int64_t(7)));
}

// Hostile values of each ranged key, one at a time in an otherwise default file: a number beyond the
// key's range takes the nearest bound, a value of the wrong type or not a number the default, and the
// file is rewritten with the repaired value. The manager's getters read the repaired values.
TEST(SettingsRecord, HostileValuesAreRepairedToEachKeysRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300; // beyond float's range
    struct Case {
        const char* key;
        PropertyValue stored;
        PropertyValue repaired;
    };
    // Some cases do not go to the nearest bound. An unknown sync mode such as 7 becomes 0, and a
    // tuning of 0 becomes 4400 while 100 becomes 4200. Fractions are cut towards zero, so -7.9
    // gives -7. Points are limited one coordinate at a time, so "{2, 0.25}" keeps its 0.25, but a
    // coordinate that is not a number resets the whole point.
    const Case cases[] = {
        {"Transpose", PropertyValue(std::int64_t(2147483647)), PropertyValue(std::int64_t(24))},
        {"Transpose", PropertyValue(std::int64_t(-1000)), PropertyValue(std::int64_t(-24))},
        {"Transpose", PropertyValue("12"), PropertyValue(std::int64_t(0))},
        {"Transpose", PropertyValue(nan), PropertyValue(std::int64_t(0))},
        {"Transpose", PropertyValue(huge), PropertyValue(std::int64_t(24))},
        {"Transpose", PropertyValue(-7.9), PropertyValue(std::int64_t(-7))},
        {"Midi Channel", PropertyValue(std::int64_t(300)), PropertyValue(std::int64_t(16))},
        {"Midi Channel", PropertyValue(std::int64_t(-1)), PropertyValue(std::int64_t(0))},
        {"Midi Channel", PropertyValue(true), PropertyValue(std::int64_t(0))},
        {"Midi Channel", PropertyValue(nan), PropertyValue(std::int64_t(0))},
        {"Midi Channel", PropertyValue(-huge), PropertyValue(std::int64_t(0))},
        {"Master Tune", PropertyValue(std::int64_t(2147483647)), PropertyValue(std::int64_t(4600))},
        {"Master Tune", PropertyValue(std::int64_t(100)), PropertyValue(std::int64_t(4200))},
        {"Master Tune", PropertyValue(std::int64_t(0)), PropertyValue(std::int64_t(4400))},
        {"Master Tune", PropertyValue("4400"), PropertyValue(std::int64_t(4400))},
        {"Master Tune", PropertyValue(nan), PropertyValue(std::int64_t(4400))},
        {"Master Tune", PropertyValue(huge), PropertyValue(std::int64_t(4600))},
        {"Tempo", PropertyValue(5000.0), PropertyValue(1000.0)},
        {"Tempo", PropertyValue(1.0), PropertyValue(20.0)},
        {"Tempo", PropertyValue(std::int64_t(90)), PropertyValue(90.0)},
        {"Tempo", PropertyValue("fast"), PropertyValue(128.0)},
        {"Tempo", PropertyValue(nan), PropertyValue(128.0)},
        {"Tempo", PropertyValue(huge), PropertyValue(1000.0)},
        {"Tempo", PropertyValue(-huge), PropertyValue(20.0)},
        {"Velocity Curve Point", PropertyValue("{0.5, -5}"), PropertyValue("{0.5, 0}")},
        {"Velocity Curve Point", PropertyValue("{2, 0.25}"), PropertyValue("{1, 0.25}")},
        {"Velocity Curve Point", PropertyValue(std::int64_t(7)), PropertyValue("{0.5, 0.5}")},
        {"Velocity Curve Point", PropertyValue("{nan, 0.5}"), PropertyValue("{0.5, 0.5}")},
        {"Velocity Curve Point", PropertyValue("{1e300, -1e300}"), PropertyValue("{1, 0}")},
        {"MIDI Sync Mode", PropertyValue(std::int64_t(7)), PropertyValue(std::int64_t(0))},
        {"MIDI Sync Mode", PropertyValue(std::int64_t(-1)), PropertyValue(std::int64_t(0))},
        {"MIDI Sync Mode", PropertyValue(huge), PropertyValue(std::int64_t(0))},
        {"MIDI Sync Mode", PropertyValue(2.0), PropertyValue(std::int64_t(2))},
        {"Mono Mix", PropertyValue(nan), PropertyValue(false)},
        {"SST On", PropertyValue("on"), PropertyValue(true)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Several cases share a key, so the index is needed to tell which one failed.
        SCOPED_TRACE(std::string(c.key) + ", case " + std::to_string(i));
        SettingsFile file;
        SettingDictionary settings = BramelSettingRecord::createDefaultSetting();
        // at() throws for a key that is not among the defaults, so a misspelt key fails instead of
        // adding an unknown entry.
        settings.at(c.key) = c.stored;
        file.write(PropertyValue(settings));
        auto defaults = file.open();
        RecordingSettingsEngine engine;
        BramelSettingDataManager manager(*defaults, &engine, kNeverQuiet);
        // Memory and file are checked separately: a repair that is not saved, or a saved value
        // that is not used, would each fail.
        EXPECT_EQ(manager.settingRecord().dictionarySetting().at(c.key), c.repaired);
        EXPECT_EQ(file.stored()->at(c.key), c.repaired);
        ASSERT_TRUE(manager.loadData());
        // These bounds are checked in every case, whichever key was damaged. loadData must have
        // applied each value first, since the optionals are dereferenced without a test.
        EXPECT_GE(*engine.applied.transpose, -24);
        EXPECT_LE(*engine.applied.transpose, 24);
        EXPECT_GE(*engine.applied.midiChannel, 0);
        EXPECT_LE(*engine.applied.midiChannel, 16);
        // 420 and 460 Hz are the stored bounds 4200 and 4600 in tenths of a hertz.
        EXPECT_GE(*engine.applied.masterTuneHz, 420.0f);
        EXPECT_LE(*engine.applied.masterTuneHz, 460.0f);
        EXPECT_GE(*engine.applied.tempo, 20.0f);
        EXPECT_LE(*engine.applied.tempo, 1000.0f);
        for (const auto coordinate : {*engine.applied.curveX, *engine.applied.curveY}) {
            EXPECT_GE(coordinate, 0.0f);
            EXPECT_LE(coordinate, 1.0f);
        }
    }
}

// Every hostile value at once, loaded into the app's engine: the engine takes the repaired values
// (and checks them again where it takes them), and a played key reaches the instrument as the key
// plus the largest transpose, tuned to the highest tuning, at full velocity on the last channel.
TEST(SettingsRecord, HostileFileLeavesARunningEnginePlayingInTune) {
    using namespace vesk::bramel::testing;
    SettingsFile file;
    SettingDictionary settings = BramelSettingRecord::createDefaultSetting();
    settings.at("Transpose") = PropertyValue(std::int64_t(2147483647));
    settings.at("Midi Channel") = PropertyValue(std::int64_t(300));
    settings.at("Master Tune") = PropertyValue(1e300);
    settings.at("Tempo") = PropertyValue(1e300);
    // The repair turns this into the point {0.5, 0}: velocities up to the middle become silent,
    // while full velocity still maps to full. The check on the received velocities below relies on
    // this.
    settings.at("Velocity Curve Point") = PropertyValue("{0.5, -5}");
    file.write(PropertyValue(settings));

    Engine engine(TestEngineOptions());
    TakeEngineEvents();
    engine.OnInitializeApp();
    Block block;
    block.render(engine);
    // The manager reaches the engine through these bindings, so they are declared before it and
    // outlive it.
    EngineBindings bindings(engine);
    auto defaults = file.open();
    BramelSettingDataManager manager(*defaults, &bindings, kNeverQuiet);
    ASSERT_TRUE(manager.loadData());
    block.render(engine); // the tuning task runs at the next block
    // A tempo change is taken up by the sequencer's pass and not by the setter, so one pass is run
    // before the tempo is read.
    engine.GetSequencer().Advance(Now(), PindleSequencer::kPassNanoseconds);

    EXPECT_EQ(engine.GetTranspose(), 24);
    EXPECT_EQ(engine.GetSequencer().GetMidiChannel(), 16);
    EXPECT_FLOAT_EQ(engine.GetSequencer().GetTempo(), 1000.0f);
    Track& track = *engine.ReadTracks()->instrumentTracks.at(0);
    // The cast is not checked at run time. It relies on the test engine's options placing a
    // NullPlugin first on this track.
    auto& instrument = *static_cast<NullPlugin*>(track.GetPluginAt(0));
    EXPECT_FLOAT_EQ(instrument.tune, 460.0f);

    // The engine checks again where it takes each value, whatever path it came by.
    engine.SetTranspose(std::numeric_limits<int>::max());
    EXPECT_EQ(engine.GetTranspose(), 24);
    engine.SetTranspose(std::numeric_limits<int>::min());
    EXPECT_EQ(engine.GetTranspose(), -24);
    engine.GetSequencer().SetMidiChannel(300);
    EXPECT_EQ(engine.GetSequencer().GetMidiChannel(), 16);
    // A tuning that is not a number cannot be limited to a bound, so the engine takes 440 Hz. The
    // plug-in sees it after the next block.
    engine.SetMasterTune(std::numeric_limits<float>::quiet_NaN());
    block.render(engine);
    EXPECT_FLOAT_EQ(instrument.tune, 440.0f);

    // Every key of the keyboard sounds, transposed and kept on the keyboard.
    engine.SetTranspose(manager.getTranspose());
    // Reset so that the four notes below fill the first four entries and the count covers nothing
    // else.
    instrument.receivedCount = 0;
    for (int key : {0, 60, 103, 127}) {
        engine.ReceiveMidi(track.GetName(), RingMidiMessage::Make(0x90, std::uint8_t(key), 127, 0));
    }
    block.render(engine);
    ASSERT_EQ(instrument.receivedCount, 4);
    // With 24 added, key 0 becomes 24, 60 becomes 84 and 103 just reaches 127. Key 127 would give
    // 151 and is held at 127.
    const int expected[] = {24, 84, 127, 127};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(instrument.received[i].bytes[0], 0x90) << i;
        EXPECT_EQ(instrument.received[i].bytes[1], expected[i]) << i;
        // In MIDI a note-on with velocity 0 means note-off, so a curve that pressed full velocity
        // down to 0 would silence the key.
        EXPECT_GT(instrument.received[i].bytes[2], 0) << "full velocity still sounds: " << i;
    }
    engine.CollectRetired();
    TakeEngineEvents();
}

TEST(LinearVelocityCurve, MapsThroughItsControlPoint) {
    struct Case {
        float x, y, in, out;
    };
    // The curve is two straight lines, from (0, 0) to the control point and on to (1, 1). With
    // (0.25, 0.75), 0.1 gives 0.1 * 3 = 0.3, and 0.5 gives 0.75 + 0.25 / 3 = 0.8333. With x at 0
    // or 1 one line has no width, which must not lead to a division by zero: at x = 1 an input of
    // 1 gives the control point's 0.5. Inputs outside 0 to 1 are limited, and one that is not a
    // number gives 0.
    const Case cases[] = {
        {0.25f, 0.75f, 0.1f, 0.3f}, {0.25f, 0.75f, 0.5f, 0.8333333f},
        {0.25f, 0.75f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 0.0f},
        {0.0f, 0.5f, 0.2f, 0.6f},   {0.0f, 0.5f, 1.0f, 1.0f},
        {1.0f, 0.5f, 0.4f, 0.2f},   {1.0f, 0.5f, 1.0f, 0.5f},
        {0.5f, 0.5f, 0.37f, 0.37f}, {0.5f, 0.5f, 2.0f, 1.0f},
        {0.5f, 0.5f, -1.0f, 0.0f},  {0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        LinearVelocityCurve curve;
        curve.SetControlPoint(c.x, c.y);
        float velocity = c.in;
        // Apply changes the array in place, here an array of one value.
        curve.Apply(&velocity, 1);
        EXPECT_NEAR(velocity, c.out, 1e-5f) << c.x << "," << c.y << " " << c.in;
    }
    // A control point outside the unit square is brought into it; one that is not a number is the
    // identity curve's.
    LinearVelocityCurve outside;
    outside.SetControlPoint(0.5f, -5.0f);
    EXPECT_EQ(outside.GetY(), 0.0f);
    // The coordinates are treated separately: x is not a number and becomes 0.5, while 7 is
    // limited to 1.
    outside.SetControlPoint(std::numeric_limits<float>::quiet_NaN(), 7.0f);
    EXPECT_EQ(outside.GetX(), 0.5f);
    EXPECT_EQ(outside.GetY(), 1.0f);
    // A new curve leaves velocities as they are; a count below 1 touches nothing.
    LinearVelocityCurve identity;
    float velocities[] = {0.0f, 0.3f, 1.0f};
    identity.Apply(velocities, 3);
    EXPECT_FLOAT_EQ(velocities[1], 0.3f);
    // Under this point 0.3 would become about 0.767, so finding 0.3 unchanged shows that a count
    // of 0 touched nothing.
    identity.SetControlPoint(0.25f, 0.75f);
    identity.Apply(velocities, 0);
    EXPECT_FLOAT_EQ(velocities[1], 0.3f);
}

} // namespace
