// The stored settings: first run, completion of an older file, repair of a damaged one, saving on
// change, and the values the settings apply to the engine.
#include "app/midi/BramelAssignableControlLayer.h"
#include "app/shell/BramelSettingDataManager.h"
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

constexpr auto kNeverQuiet = std::chrono::hours(1);

std::size_t rowCount(const SettingDictionary& table) {
    std::size_t rows = 0;
    for (const auto& [key, section] : table) {
        if (const auto* array = section.getIf<SettingArray>()) rows += array->size();
    }
    return rows;
}

const SettingDictionary& ccTable(const SettingDictionary& settings) {
    return *settings.at("MIDI CC Settings").getIf<SettingDictionary>();
}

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
    BramelSettingDataManager manager(*defaults, &engine);

    const auto stored = file.stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 11u);
    for (const auto& key : BramelSettingKeys) EXPECT_TRUE(stored->count(key)) << key;
    EXPECT_EQ(ccTable(*stored).size(), 7u);
    EXPECT_EQ(rowCount(ccTable(*stored)), 50u);
    EXPECT_EQ(*stored, BramelSettingRecord::createDefaultSetting());
    EXPECT_EQ(*stored->at("Velocity Curve Point").getIf<std::string>(), "{0.5, 0.5}");
    // Rows keep their order: the clav section's pickups sit at rows 4 and 5.
    const auto& clav = *ccTable(*stored).at("BramelMidiSettingsClav").getIf<SettingArray>();
    EXPECT_EQ(*clav[4].getIf<SettingDictionary>()->at("Name").getIf<std::string>(), "Pickup - C/D");
    EXPECT_EQ(*clav[5].getIf<SettingDictionary>()->at("Value").getIf<std::int64_t>(), 70);

    vesk::uilayer::BramelAssignableControlLayer::SetInitialOrganPedalRotary(false);
    ASSERT_TRUE(manager.loadData());
    const auto& applied = engine.applied;
    EXPECT_EQ(applied.curveX, 0.5f);
    EXPECT_EQ(applied.curveY, 0.5f);
    EXPECT_EQ(applied.midiChannel, 0);
    EXPECT_EQ(applied.syncMode, 0);
    EXPECT_EQ(applied.tempo, 128.0f);
    EXPECT_EQ(applied.masterTuneHz, 440.0f);
    EXPECT_EQ(applied.transpose, 0);
    EXPECT_EQ(applied.monoMix, false);
    EXPECT_EQ(applied.smoothSoundTransition, true);
    // No control layer yet: the pedal mode waits for it.
    EXPECT_TRUE(vesk::uilayer::BramelAssignableControlLayer::GetInitialOrganPedalRotary());
}

TEST(SettingsRecord, AnOlderFileIsCompletedAndSavedOnce) {
    SettingsFile file;
    SettingDictionary old = BramelSettingRecord::createDefaultSetting();
    old.erase("SST On");
    old.at("Master Tune") = PropertyValue(std::int64_t(4350));
    auto& table = *old.at("MIDI CC Settings").getIf<SettingDictionary>();
    table.erase("BramelMidiSettingsEffect");
    // A section of other rows than the default is kept as it is.
    table.at("BramelMidiSettingsOrgan") = PropertyValue(SettingArray{PropertyValue(
        SettingDictionary{{"Name", PropertyValue("Rotation - Slow/Fast")}, {"Value", PropertyValue(1)}})});
    file.write(PropertyValue(old));

    {
        auto defaults = file.open();
        BramelSettingRecord record(*defaults);
    }
    const auto completed = file.stored();
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->at("SST On"), PropertyValue(true));
    EXPECT_EQ(completed->at("Master Tune"), PropertyValue(std::int64_t(4350)));
    EXPECT_EQ(ccTable(*completed).at("BramelMidiSettingsEffect"),
              BramelSettingRecord::createDefaultMidiCCSettings().at("BramelMidiSettingsEffect"));
    EXPECT_EQ(ccTable(*completed).at("BramelMidiSettingsOrgan").getIf<SettingArray>()->size(), 1u);

    // Complete now: a second start reads it and writes nothing.
    const std::uint64_t inode = inodeOf(file.path);
    {
        auto defaults = file.open();
        BramelSettingRecord record(*defaults);
        EXPECT_EQ(record.dictionarySetting(), *completed);
    }
    EXPECT_EQ(inodeOf(file.path), inode);
}

TEST(SettingsRecord, ADamagedFileKeepsWhatIsGoodAndIsRewrittenWhole) {
    SettingsFile file;
    SettingDictionary hostile;
    hostile.emplace("Mono Mix", PropertyValue("yes"));                                    // wrong type
    hostile.emplace("Tempo", PropertyValue(std::numeric_limits<double>::quiet_NaN()));    // not finite
    hostile.emplace("Velocity Curve Point", PropertyValue("{0.5; 0.5}"));                 // does not parse
    hostile.emplace("Midi Channel", PropertyValue(SettingArray{PropertyValue(1)}));       // wrong type
    hostile.emplace("Transpose", PropertyValue(std::int64_t(-5)));                        // good
    hostile.emplace("SST On", PropertyValue(false));                                      // good
    hostile.emplace("Someone Else's Key", PropertyValue("kept"));                         // unknown: kept
    SettingDictionary table;
    SettingArray huge(100000, PropertyValue(SettingDictionary{{"Name", PropertyValue("x")}, {"Value", PropertyValue(1)}}));
    table.emplace("BramelMidiSettingsAPiano", PropertyValue(std::move(huge)));
    table.emplace("BramelMidiSettingsEPiano", PropertyValue("not a list"));
    SettingArray rows = *BramelSettingRecord::createDefaultMidiCCSettings().at("BramelMidiSettingsClav").getIf<SettingArray>();
    rows[0] = PropertyValue(SettingDictionary{{"Name", PropertyValue("Filter - Presence")}, {"Value", PropertyValue(300)}});
    rows[1] = PropertyValue(SettingDictionary{{"Value", PropertyValue(5)}});
    rows[2] = PropertyValue(7);
    rows[3] = PropertyValue(SettingDictionary{{"Name", PropertyValue("Filter - Bass")}, {"Value", PropertyValue(9)}});
    rows.push_back(PropertyValue("an extra broken row"));
    table.emplace("BramelMidiSettingsClav", PropertyValue(rows));
    hostile.emplace("MIDI CC Settings", PropertyValue(std::move(table)));
    file.write(PropertyValue(hostile));

    auto defaults = file.open();
    RecordingSettingsEngine engine;
    BramelSettingDataManager manager(*defaults, &engine);
    const SettingDictionary defaultSettings = BramelSettingRecord::createDefaultSetting();
    const SettingDictionary defaultTable = BramelSettingRecord::createDefaultMidiCCSettings();
    const SettingDictionary& repaired = manager.settingRecord().dictionarySetting();

    for (const char* key : {"Mono Mix", "Tempo", "Velocity Curve Point", "Midi Channel", "Master Tune", "Keyboard Animation"}) {
        EXPECT_EQ(repaired.at(key), defaultSettings.at(key)) << key;
    }
    EXPECT_EQ(repaired.at("Transpose"), PropertyValue(std::int64_t(-5)));
    EXPECT_EQ(repaired.at("SST On"), PropertyValue(false));
    EXPECT_EQ(repaired.at("Someone Else's Key"), PropertyValue("kept"));
    const SettingDictionary& repairedTable = ccTable(repaired);
    EXPECT_EQ(repairedTable.size(), 7u);
    for (const char* section : {"BramelMidiSettingsAPiano", "BramelMidiSettingsEPiano", "BramelMidiSettingsOrgan"}) {
        EXPECT_EQ(repairedTable.at(section), defaultTable.at(section)) << section;
    }
    // Broken rows take their default rows, the good one stays, the broken extra row is gone.
    const auto& clav = *repairedTable.at("BramelMidiSettingsClav").getIf<SettingArray>();
    const auto& clavDefault = *defaultTable.at("BramelMidiSettingsClav").getIf<SettingArray>();
    ASSERT_EQ(clav.size(), clavDefault.size());
    for (std::size_t row : {0u, 1u, 2u}) EXPECT_EQ(clav[row], clavDefault[row]) << row;
    EXPECT_EQ(*clav[3].getIf<SettingDictionary>()->at("Value").getIf<std::int64_t>(), 9);

    EXPECT_EQ(file.stored(), repaired);
    ASSERT_TRUE(manager.loadData());
    EXPECT_EQ(engine.applied.tempo, 128.0f);
    EXPECT_EQ(engine.applied.transpose, -5);
}

TEST(SettingsRecord, UnreadableFilesAndForeignValuesStartFromTheDefaults) {
    for (const bool garbageFile : {true, false}) {
        SettingsFile file;
        if (garbageFile) {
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
    for (const Case c : {Case{0, 440.0f}, Case{4350, 435.0f}, Case{4400, 440.0f}}) {
        SettingsFile file;
        SettingDictionary settings = BramelSettingRecord::createDefaultSetting();
        settings.at("Master Tune") = PropertyValue(c.storedTune);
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
    ASSERT_TRUE(defaults->removeObject(kOrvaneSettingsKey));
    EXPECT_FALSE(manager.loadData());
    EXPECT_EQ(engine.applied.curveCount, 0);
    EXPECT_FALSE(engine.applied.masterTuneHz.has_value());
}

TEST(SettingsRecord, PointTextRoundTripsAndRejectsOtherText) {
    for (const SettingPoint point : {SettingPoint{0.5, 0.5}, SettingPoint{0.25, 0.75}, SettingPoint{0.1, 0.3},
                                     SettingPoint{0, 1}, SettingPoint{1e-7, 0.999999}}) {
        EXPECT_EQ(SettingPointFromString(StringFromSettingPoint(point)), point) << StringFromSettingPoint(point);
    }
    EXPECT_EQ(StringFromSettingPoint({0.25, 0.75}), "{0.25, 0.75}");
    EXPECT_EQ(SettingPointFromString(" {0.3,0.7} "), (SettingPoint{0.3, 0.7}));
    for (const char* text : {"", "{0.5}", "{0.5, 0.5", "0.5, 0.5", "{a, b}", "{0.5, 0.5} x", "{nan, 0.5}", "{inf, 1}"}) {
        EXPECT_FALSE(SettingPointFromString(text).has_value()) << text;
    }
}

TEST(SettingsRecord, SettersApplyThenStoreAndGettersReadBack) {
    SettingsFile file;
    auto defaults = file.open();
    RecordingSettingsEngine engine;
    BramelSettingDataManager manager(*defaults, &engine, kNeverQuiet);
    manager.setVelocityCurvePoint({0.25, 0.75});
    manager.setMidiChannel(0x105); // the getter keeps the low 8 bits
    manager.setMasterTune(4420);
    manager.setTranspose(-12);
    manager.setSyncMode(1);
    manager.setTempo(90.0f);
    manager.setMonoMix(true);
    manager.setSmoothSoundTransitionEnabled(false);
    manager.setOrganPedalRotary(false);

    EXPECT_EQ(engine.applied.curveX, 0.25f);
    EXPECT_EQ(engine.applied.midiChannel, 0x105);
    EXPECT_FLOAT_EQ(*engine.applied.masterTuneHz, 442.0f);
    EXPECT_EQ(engine.applied.transpose, -12);
    EXPECT_EQ(engine.applied.syncMode, 1);
    EXPECT_EQ(engine.applied.tempo, 90.0f);
    EXPECT_EQ(engine.applied.monoMix, true);
    EXPECT_EQ(engine.applied.smoothSoundTransition, false);

    EXPECT_EQ(manager.velocityCurvePoint(), (SettingPoint{0.25, 0.75}));
    EXPECT_EQ(manager.getMidiChannel(), 5);
    EXPECT_EQ(manager.getMasterTune(), 4420);
    EXPECT_EQ(manager.getTranspose(), -12);
    EXPECT_EQ(manager.getSyncMode(), 1);
    EXPECT_EQ(manager.getTempo(), 90.0f);
    EXPECT_TRUE(manager.isMonoMix());
    EXPECT_FALSE(manager.isSmoothSoundTransitionEnabled());
    EXPECT_FALSE(manager.isOrganPedalRotary());
    // Types as stored: integer, float, bool.
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingMasterTune)->type(), PropertyValue::Type::Integer);
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingTempo)->type(), PropertyValue::Type::Real);
    EXPECT_EQ(manager.settingRecord().getSettingInformation(BramelSettingMonoMix)->type(), PropertyValue::Type::Bool);

    // Absent values read as the Part's fallbacks.
    for (int index = 0; index < kBramelSettingKeyCount; ++index) manager.settingRecord().setSettingInformation(index, std::nullopt);
    EXPECT_EQ(manager.velocityCurvePoint(), (SettingPoint{0, 0}));
    EXPECT_EQ(manager.getMasterTune(), 4400);
    EXPECT_EQ(manager.getTempo(), 0.0f);
    EXPECT_FALSE(manager.isSmoothSoundTransitionEnabled());
    EXPECT_TRUE(manager.getMidiCCSettings().empty());
}

TEST(SettingsRecord, AChangeAfterAQuietSpellIsOnDiskBeforeTheSetterReturns) {
    SettingsFile file;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults);
        manager.setMasterTune(4321);
        // Killed at once: no destructor, no flush.
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    const auto stored = file.stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("Master Tune"), PropertyValue(std::int64_t(4321)));
}

TEST(SettingsRecord, QuickChangesAreGatheredAndNeverLost) {
    const auto storedTune = [](const SettingsFile& file) {
        const auto stored = file.stored();
        return stored ? stored->at("Master Tune").toInteger().value_or(-1) : -1;
    };
    // Within the spell a change waits; saveData, a reload and the end of the manager write it.
    {
        SettingsFile file;
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults, nullptr, kNeverQuiet);
        manager.setMasterTune(4410);
        EXPECT_EQ(storedTune(file), 4410);
        manager.setMasterTune(4420);
        EXPECT_EQ(storedTune(file), 4410);
        EXPECT_TRUE(manager.saveData());
        EXPECT_EQ(storedTune(file), 4420);

        manager.setMasterTune(4430);
        ASSERT_TRUE(manager.loadData());
        EXPECT_EQ(manager.getMasterTune(), 4430);
        EXPECT_EQ(storedTune(file), 4430);

        manager.setTranspose(3);
        manager.setMasterTune(4440);
        EXPECT_EQ(storedTune(file), 4430);
    }
    // With a short spell the last of a burst reaches the file on its own.
    {
        SettingsFile file;
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults, nullptr, std::chrono::milliseconds(20));
        for (int tune = 4401; tune <= 4420; ++tune) manager.setMasterTune(tune);
        EXPECT_TRUE(orvane::testing::waitFor(kWaitLimit, [&] { return storedTune(file) == 4420; }));
    }
}

TEST(SettingsRecord, TheEndOfTheManagerWritesWhatWaits) {
    SettingsFile file;
    {
        auto defaults = file.open();
        BramelSettingDataManager manager(*defaults, nullptr, kNeverQuiet);
        manager.setTranspose(1);
        manager.setTranspose(7);
    }
    EXPECT_EQ(file.stored()->at("Transpose"), PropertyValue(std::int64_t(7)));
}

TEST(LinearVelocityCurve, MapsThroughItsControlPoint) {
    struct Case {
        float x, y, in, out;
    };
    const Case cases[] = {
        {0.25f, 0.75f, 0.1f, 0.3f},     {0.25f, 0.75f, 0.5f, 0.8333333f}, {0.25f, 0.75f, 1.0f, 1.0f},
        {0.0f, 0.5f, 0.0f, 0.0f},       {0.0f, 0.5f, 0.2f, 0.6f},         {0.0f, 0.5f, 1.0f, 1.0f},
        {1.0f, 0.5f, 0.4f, 0.2f},       {1.0f, 0.5f, 1.0f, 0.5f},         {0.5f, 0.5f, 0.37f, 0.37f},
        {0.5f, 0.5f, 2.0f, 1.0f},       {0.5f, 0.5f, -1.0f, 0.0f},
        {0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        LinearVelocityCurve curve;
        curve.SetControlPoint(c.x, c.y);
        float velocity = c.in;
        curve.Apply(&velocity, 1);
        EXPECT_NEAR(velocity, c.out, 1e-5f) << c.x << "," << c.y << " " << c.in;
    }
    // A new curve leaves velocities as they are; a count below 1 touches nothing.
    LinearVelocityCurve identity;
    float velocities[] = {0.0f, 0.3f, 1.0f};
    identity.Apply(velocities, 3);
    EXPECT_FLOAT_EQ(velocities[1], 0.3f);
    identity.SetControlPoint(0.25f, 0.75f);
    identity.Apply(velocities, 0);
    EXPECT_FLOAT_EQ(velocities[1], 0.3f);
}

} // namespace
