// orvane-infocontent: writes the information screen's content into the bundle: "info.json" (sections
// of rows: the manual, the tips, links to the project's pages), the rows' icons as PNG files (loose,
// and packed as "info-icon.zip", the form a downloaded update takes) and "README.md", the manual.
// Drawn in code; the same input gives the same bytes.
#include "platform/foundation/ZipArchive.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Side of the square icons. The emblem coordinates in icon() are written for 120, so another size
// would change the tile but leave the emblem where it is.
constexpr int kIconPixels = 120;
// Names both the staging subfolder that is packed and the zip file made from it.
constexpr const char* kIconArchive = "info-icon";
// Every entry of the archive carries this time (2026-01-01 00:00 UTC).
constexpr std::time_t kArchiveTime = 1767225600;

// Optional texts default to an empty string and must not be null, because rowEntry reads their
// first character to decide whether to write them.
struct Row {
    const char* type;
    const char* section;
    int order;
    const char* en;
    const char* jp;
    const char* link;
    const char* browse = "";
    const char* detailEn = "";
    const char* detailJp = "";
    const char* icon = "";
};

// Sections and rows lie side by side in one flat array; a row belongs to the section whose name
// its "section" field repeats.
QJsonObject sectionEntry(const char* name, int order, const char* en, const char* jp) {
    return QJsonObject{{"type", "section"}, {"name", name}, {"order", order}, {"entext", en}, {"jptext", jp}};
}

// Optional keys are left out when their text is empty, not written as empty strings. Link and
// browse text are the same for both languages.
QJsonObject rowEntry(const Row& row) {
    QJsonObject entry{{"type", row.type},
                      {"section", row.section},
                      {"order", row.order},
                      {"entext", row.en},
                      {"jptext", row.jp}};
    if (*row.link) {
        entry["enlink"] = row.link;
        entry["jplink"] = row.link;
    }
    if (*row.browse) {
        entry["enbrowse"] = row.browse;
        entry["jpbrowse"] = row.browse;
    }
    // The English detail decides for both languages: the Japanese one is written only along with
    // it.
    if (*row.detailEn) {
        entry["endetail"] = row.detailEn;
        entry["jpdetail"] = row.detailJp;
    }
    if (*row.icon)
        entry["icon"] = row.icon;
    return entry;
}

QJsonArray informationEntries() {
    QJsonArray entries;
    // The order fields carry the intended sequence, not the array position: "links" is appended
    // first but has order 2.
    entries.append(sectionEntry("links", 2, "Links", "リンク"));
    entries.append(sectionEntry("orvane", 1, "Orvane", "Orvane"));
    const Row rows[] = {
        {"manual", "orvane", 1, "Manual", "マニュアル", "README.md"},
        {"tips", "orvane", 2, "Tips", "ヒント", ""},
        {"iconlink", "links", 1, "Orvane Project", "Orvane プロジェクト", "https://orvane.org/", "orvane.org",
         "The instrument's home page", "楽器のホームページ", "info-orvane"},
        {"iconlink", "links", 2, "Source Code", "ソースコード", "https://orvane.org/source.html",
         "orvane.org", "Read, build and change Orvane", "Orvane のソースコード", "info-source"},
        {"link", "links", 3, "Terms of Use", "利用規約", "https://orvane.org/terms.html", "orvane.org"},
    };
    for (const Row& row : rows)
        entries.append(rowEntry(row));
    return entries;
}

// A rounded tile with a simple emblem: keys for the project, brackets for the source.
QImage icon(const std::string& stem) {
    // A new QImage holds undefined pixels, so it is cleared first; the corners outside the rounded
    // tile then stay transparent.
    QImage image(kIconPixels, kIconPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool project = stem == "info-orvane";
    p.setBrush(project ? QColor(24, 134, 253) : QColor(52, 58, 72));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, kIconPixels, kIconPixels), 24, 24);
    if (project) {
        p.setBrush(Qt::white);
        // White keys 14 wide at a step of 17 leave gaps of 3 and run from x 18 to 100.
        for (int i = 0; i < 5; ++i)
            p.drawRect(QRectF(18 + i * 17, 30, 14, 60));
        p.setBrush(QColor(20, 24, 32));
        // Each dark key is centred near a gap: the first spans 28 to 37 over the gap from 32 to
        // 35. Index 2 is skipped, which gives a group of two and a single one.
        for (int i : {0, 1, 3})
            p.drawRect(QRectF(28 + i * 17, 30, 9, 36));
    } else {
        QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The two brackets mirror each other about x 60: 44 pairs with 76 and 24 with 96.
        p.drawPolyline(QPolygonF({QPointF(44, 34), QPointF(24, 60), QPointF(44, 86)}));
        p.drawPolyline(QPolygonF({QPointF(76, 34), QPointF(96, 60), QPointF(76, 86)}));
        p.drawLine(QPointF(66, 30), QPointF(54, 90));
    }
    // Painting must end before the image is returned, or the painter would still be active on it.
    p.end();
    return image;
}

// Writes beside the target and then renames, so a failed write leaves the former file untouched.
// The inner block closes the stream, and so flushes it, before the rename. A file that can't be
// opened shows up as a failed write.
bool writeBytes(const fs::path& path, const QByteArray& bytes) {
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.constData(), bytes.size()))
            return false;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

// Returns the exit code so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "orvane-infocontent: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    fs::path out, readme;
    // Options come in pairs, hence the step of two. A lone "--out" is never read, leaves the path
    // empty and ends in the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--out")
            out = argv[i + 1];
        else if (name == "--readme")
            readme = argv[i + 1];
        else
            return fail("unknown option " + name);
    }
    if (out.empty() || readme.empty())
        return fail("usage: orvane-infocontent --out BUNDLE --readme README.md");
    std::error_code error;
    fs::create_directories(out, error);
    if (!writeBytes(out / "info.json", QJsonDocument(informationEntries()).toJson(QJsonDocument::Indented)))
        return fail("cannot write info.json");
    const fs::path staging = out / ".info-icon-staging";
    // Leftovers of an interrupted run would otherwise be packed too. The icons get a folder of
    // their own because the bundle holds other files that don't belong in the archive.
    fs::remove_all(staging, error);
    fs::create_directories(staging / kIconArchive, error);
    for (const char* stem : {"info-orvane", "info-source"}) {
        const QImage picture = icon(stem);
        const std::string name = std::string(stem) + ".png";
        if (!picture.save(QString::fromStdString((out / name).string()), "PNG") ||
            !picture.save(QString::fromStdString((staging / kIconArchive / name).string()), "PNG"))
            return fail("cannot write " + name);
    }
    const auto zipped = orvane::platform::foundation::ZipArchive::createFromFolder(
        staging / kIconArchive, out / (std::string(kIconArchive) + ".zip"), kArchiveTime);
    // Removed before the result is checked, so a failed zip leaves no staging folder behind
    // either.
    fs::remove_all(staging, error);
    if (!zipped)
        return fail(zipped.error);
    // Without overwrite_existing a second run would fail on the file of the first. The call clears
    // the error code on success, so an earlier failure left in it doesn't count here.
    fs::copy_file(readme, out / "README.md", fs::copy_options::overwrite_existing, error);
    if (error)
        return fail("cannot copy " + readme.string() + ": " + error.message());
    return 0;
}
