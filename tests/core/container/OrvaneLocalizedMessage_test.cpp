// The localized message table: every shown id gives its Japanese text when the first preferred language
// is Japanese and its English text otherwise; only the first preferred language counts.
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/foundation/Locale.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using orvane::platform::foundation::Locale;
using orvane::testing::ScopedEnvironment;

// Both texts of one id, so a single table serves the Japanese and the English runs.
struct Expected {
    std::uint32_t id;
    const char* english;
    const char* japanese;
};

// Ids are written out because the numbering has gaps, for example 8, 11 and 12. Equal texts do not
// make ids interchangeable: 49 and 51 share their English text but differ in Japanese.
const Expected kShown[] = {
    {0, "Install Orvane", "Orvane インストール"},
    {1, "Remove PCM Data", "PCMデータ削除"},
    {2, "New", "新規"},
    {3, "Open", "開く"},
    {4, "Save", "保存"},
    {5, "Save As", "別名で保存"},
    {6, "Product Page", "製品情報"},
    {7, "Privacy Policy", "プライバシーポリシー"},
    {9, "Connected", "接続されました"},
    {10, "Disconnected", "接続が解除されました"},
    {13, "Yes", "はい"},
    {14, "No", "いいえ"},
    {15, "Cancel", "キャンセル"},
    {17, "Open", "開く"},
    {22, "Remove", "削除する"},
    {23, "Access Denied", "ファイルを書き込めません"},
    {24,
     "Please upgrade to the latest iOS and retry the procedure. If the problem won't be fixed, please "
     "contact us.",
     "iOS "
     "を最新のバージョンに更新し、再操作をお試しください。問題が解決しない場合は、お手数ですが弊社窓口までお"
     "問い合わせください。"},
    {26, "Installed", "インストール済み"},
    {28, "Download", "ダウンロード"},
    {29, "Discontinued", "販売終了"},
    {30, "There is not enough \nfree space", "空き容量が足りません"},
    {31, "Tap to change sounds", "サウンドを変更します"},
    {33, "Register your favorite program in this list", "お気に入りのプログラムをリストに登録します"},
    {34, "Import a song from your music folder", "ミュージックフォルダから楽曲をインポートします"},
    {35, "Import a musical score or photo", "楽譜や写真などをインポートします"},
    {40, "Download completed.", "ダウンロードが完了しました"},
    {43, "Canceled", "キャンセルされました。"},
    {46, "Would you like to download the item? It may take a long time to download.",
     "パッケージをダウンロードします。ダウンロードには時間がかかる場合があります。"},
    {47, "Error", "エラー"},
    {49, "Delete sound files", "サウンドファイルを削除します"},
    {51, "Delete sound files", "サウンドファイルの削除"},
    {52, "Sound files were successfully removed from the local storage.",
     "サウンドファイルが正常に削除されました。"},
    {53, "Delete sound files", "サウンドファイルの削除"},
    {54, "Failed to remove sound files from the local storage.", "サウンドファイルの削除に失敗しました。"},
    {55, "Record", "録音"},
    {56, "Format", "形式"},
    {57, "My Recordings", "録音リスト"},
    {58, "Back", "戻る"},
    {59, "Save", "保存"},
    {60, "Information/Help", "アプリ情報/ヘルプ"},
    {61, "MIDI Player", "MIDIプレーヤー"},
    {62, "Audio Recorder", "オーディオ・レコーダー"},
    {63, "New version installed", "新しいバージョンがインストールされました"},
};

// One language setting: the environment and whether it selects Japanese.
struct LanguageCase {
    // Becomes part of the generated test name, so it must be unique and hold only characters that
    // GoogleTest allows there, which rules out spaces and hyphens.
    const char* name;
    // An absent value and an empty string are separate inputs. The row with an empty LANGUAGE
    // checks that it does not count as a choice and that LANG then decides.
    std::optional<std::string> language, lcAll, lcMessages, lang;
    bool japanese;
};

// The rows fix the order of the variables: LANGUAGE beats LANG, and so do LC_ALL and LC_MESSAGES.
// In "en_US:ja_JP" the first entry is English, so the Japanese one after it has no effect. LC_ALL
// set to "C" also settles the matter, and the Japanese LANG behind it is not used.
const LanguageCase kLanguages[] = {
    {"LanguageJa", "ja", std::nullopt, std::nullopt, "en_US.UTF-8", true},
    {"LanguageJaJpThenEn", "ja_JP:en", std::nullopt, std::nullopt, std::nullopt, true},
    {"LanguageEnThenJa", "en_US:ja_JP", std::nullopt, std::nullopt, "ja_JP.UTF-8", false},
    {"NothingSet", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    {"EmptyLanguageFallsBackToLang", "", std::nullopt, std::nullopt, "ja_JP.UTF-8", true},
    {"LcAllBeforeLang", std::nullopt, "en_GB.UTF-8", std::nullopt, "ja_JP.UTF-8", false},
    {"LcMessagesJapanese", std::nullopt, std::nullopt, "ja_JP.eucJP", "en_US", true},
    {"CLocale", std::nullopt, "C", std::nullopt, "ja_JP.UTF-8", false},
    {"French", "fr_FR", std::nullopt, std::nullopt, std::nullopt, false},
};

class LocalizedMessageLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LocalizedMessageLanguage, EveryShownTextFollowsTheFirstPreferredLanguage) {
    const LanguageCase& c = GetParam();
    // All four variables are controlled in every case, so the settings of the machine cannot
    // decide the result. The objects need names: an unnamed one would be destroyed at the end of
    // its own statement, before the checks.
    ScopedEnvironment language("LANGUAGE", c.language);
    ScopedEnvironment lcAll("LC_ALL", c.lcAll);
    ScopedEnvironment lcMessages("LC_MESSAGES", c.lcMessages);
    ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(OrvaneLocalizedMessage::isPreferredLanguageJapanese(), c.japanese);
    for (const Expected& e : kShown) {
        // The id is added to the failure message because one parameter case runs through the whole
        // table.
        EXPECT_EQ(OrvaneLocalizedMessage::getText(e.id), c.japanese ? e.japanese : e.english)
            << "id " << e.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, LocalizedMessageLanguage, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalizedMessage, LanguageIsAskedAgainOnEveryCall) {
    ScopedEnvironment lcAll("LC_ALL", std::nullopt);
    std::optional<ScopedEnvironment> language;
    // The hyphen form "ja-JP" has to select Japanese just as "ja_JP" does in the table above.
    language.emplace("LANGUAGE", "ja-JP");
    EXPECT_EQ(OrvaneLocalizedMessage::getText(30), "空き容量が足りません");
    language.reset();
    language.emplace("LANGUAGE", "en");
    // The same id is read under both settings, so a language remembered from the first call would
    // show up here as Japanese text.
    EXPECT_EQ(OrvaneLocalizedMessage::getText(30), "There is not enough \nfree space");
}

TEST(LocalizedMessage, WebAddressesDifferByLanguageAndUnshownIdsKeepTheirPlaces) {
    EXPECT_NE(OrvaneLocalizedMessage::englishText(8), OrvaneLocalizedMessage::japaneseText(8));
    EXPECT_EQ(OrvaneLocalizedMessage::englishText(8).rfind("https://", 0), 0u);
    EXPECT_EQ(OrvaneLocalizedMessage::japaneseText(8).rfind("https://", 0), 0u);
    EXPECT_EQ(OrvaneLocalizedMessage::englishText(78), "");
    EXPECT_EQ(OrvaneLocalizedMessage::getText(79), "");
    // The largest 32-bit id must give an empty text, so a lookup by position has to check its
    // bound first.
    EXPECT_EQ(OrvaneLocalizedMessage::getText(0xFFFFFFFFu), "");
}

TEST(Locale, LanguageTagsFromLocaleNames) {
    // The encoding after the dot is cut off and the underscore becomes a hyphen; the next line
    // does the same with a modifier after "@".
    EXPECT_EQ(Locale::languageTag("ja_JP.UTF-8"), "ja-JP");
    EXPECT_EQ(Locale::languageTag("de_DE@euro"), "de-DE");
    // "POSIX" and "C" name no language, so they give an empty tag, with or without an encoding.
    EXPECT_EQ(Locale::languageTag("POSIX"), "");
    EXPECT_EQ(Locale::languageTag("C.UTF-8"), "");
    ScopedEnvironment language("LANGUAGE", "::pt_BR:C:en");
    // Of the five entries in "::pt_BR:C:en", the two empty ones and "C" drop out, and the rest
    // keep their order.
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"pt-BR", "en"}));
}

} // namespace
