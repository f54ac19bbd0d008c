/*
 * Holds the message table as compile-time data and picks a column by the user's language. getText
 * asks for the preferred language on each call and then reads the English or Japanese entry
 * through the same bounds check as the direct accessors. The views returned point at string
 * literals, so they stay valid for the whole run and need no freeing.
 */
#include "core/container/OrvaneLocalizedMessage.h"

#include "platform/foundation/Locale.h"

#include <array>

namespace {

// Both members view string literals; a text built at run time would leave them dangling.
struct MessagePair {
    std::string_view english;
    std::string_view japanese;
};

// Ids without a text here are kept empty so that the others keep their numbers.
constexpr std::array<MessagePair, OrvaneLocalizedMessage::kMessageCount> kMessages = [] {
    // The braces value-initialise every pair, so an id that is not assigned below, such as 11, 12
    // or 64 to 78, yields an empty view rather than garbage. Callers address texts by number, so a
    // new text must take a free id and never shift the others.
    std::array<MessagePair, OrvaneLocalizedMessage::kMessageCount> m{};
    m[0] = {"Install Orvane", "Orvane インストール"};
    m[1] = {"Remove PCM Data", "PCMデータ削除"};
    m[2] = {"New", "新規"};
    m[3] = {"Open", "開く"};
    m[4] = {"Save", "保存"};
    m[5] = {"Save As", "別名で保存"};
    m[6] = {"Product Page", "製品情報"};
    m[7] = {"Privacy Policy", "プライバシーポリシー"};
    // The information screen opens the address of the current language: terms of use, privacy policy.
    m[8] = {"https://orvane.org/terms.html", "https://orvane.org/privacy.html"};
    m[9] = {"Connected", "接続されました"};
    m[10] = {"Disconnected", "接続が解除されました"};
    m[13] = {"Yes", "はい"};
    m[14] = {"No", "いいえ"};
    m[15] = {"Cancel", "キャンセル"};
    // Same words as id 3 but a separate id, so either text can change without touching the other.
    m[17] = {"Open", "開く"};
    m[22] = {"Remove", "削除する"};
    m[23] = {"Access Denied", "ファイルを書き込めません"};
    // Adjacent literals are joined with nothing between them, so the English needs its space at
    // the end of the first piece and the Japanese reads on without a gap.
    m[24] = {
        "Please upgrade to the latest iOS and retry the procedure. If the problem won't be fixed, please "
        "contact us.",
        "iOS "
        "を最新のバージョンに更新し、再操作をお試しください。問題が解決しない場合は、お手数ですが弊社窓口まで"
        "お"
        "問い合わせください。"};
    m[26] = {"Installed", "インストール済み"};
    m[28] = {"Download", "ダウンロード"};
    m[29] = {"Discontinued", "販売終了"};
    // The English text carries its own line break, the Japanese one doesn't.
    m[30] = {"There is not enough \nfree space", "空き容量が足りません"};
    m[31] = {"Tap to change sounds", "サウンドを変更します"};
    // The program screen's hint that points at the package page.
    m[32] = {"Get more sounds in the Store", "ストアでサウンドを追加できます"};
    m[33] = {"Register your favorite program in this list", "お気に入りのプログラムをリストに登録します"};
    m[34] = {"Import a song from your music folder", "ミュージックフォルダから楽曲をインポートします"};
    m[35] = {"Import a musical score or photo", "楽譜や写真などをインポートします"};
    m[40] = {"Download completed.", "ダウンロードが完了しました"};
    m[43] = {"Canceled", "キャンセルされました。"};
    m[46] = {"Would you like to download the item? It may take a long time to download.",
             "パッケージをダウンロードします。ダウンロードには時間がかかる場合があります。"};
    m[47] = {"Error", "エラー"};
    m[49] = {"Delete sound files", "サウンドファイルを削除します"};
    m[51] = {"Delete sound files", "サウンドファイルの削除"};
    m[52] = {"Sound files were successfully removed from the local storage.",
             "サウンドファイルが正常に削除されました。"};
    m[53] = {"Delete sound files", "サウンドファイルの削除"};
    m[54] = {"Failed to remove sound files from the local storage.",
             "サウンドファイルの削除に失敗しました。"};
    m[55] = {"Record", "録音"};
    m[56] = {"Format", "形式"};
    m[57] = {"My Recordings", "録音リスト"};
    m[58] = {"Back", "戻る"};
    m[59] = {"Save", "保存"};
    m[60] = {"Information/Help", "アプリ情報/ヘルプ"};
    m[61] = {"MIDI Player", "MIDIプレーヤー"};
    m[62] = {"Audio Recorder", "オーディオ・レコーダー"};
    m[63] = {"New version installed", "新しいバージョンがインストールされました"};
    return m;
}();

} // namespace

// Ids are unsigned, so one comparison covers the range: 78 is the last valid id, and 79 gives an
// empty view.
std::string_view OrvaneLocalizedMessage::englishText(std::uint32_t id) {
    return id < kMessageCount ? kMessages[id].english : std::string_view();
}

std::string_view OrvaneLocalizedMessage::japaneseText(std::uint32_t id) {
    return id < kMessageCount ? kMessages[id].japanese : std::string_view();
}

std::string_view OrvaneLocalizedMessage::getText(std::uint32_t id) {
    return isPreferredLanguageJapanese() ? japaneseText(id) : englishText(id);
}

bool OrvaneLocalizedMessage::isPreferredLanguageJapanese() {
    const auto languages = orvane::platform::foundation::Locale::preferredLanguages();
    // Searching backwards from position 0 can match only at the start, so "ja" and "ja-JP" count
    // while "en-JA" does not. The empty test must come first, because front() on an empty list is
    // undefined.
    return !languages.empty() && languages.front().rfind("ja", 0) == 0;
}
