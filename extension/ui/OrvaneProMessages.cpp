/*
 * Packs message fields into flat byte sequences and unpacks them again. Writers append fields to a
 * WireWriter, and the matching readers take them from a WireReader in the same order; no field
 * names or types travel with the data, so the two sides of a pair have to change together. The
 * Read functions fill a local object and hand it over only once their checks pass, so a false
 * result leaves the caller's object as it was.
 */
#include "extension/ui/OrvaneProMessages.h"

#include <cmath>

namespace orvane::lv2ui {

namespace {
// Bytes a descriptor takes at the least: eight integers and two empty strings.
constexpr std::size_t kMinDescriptorBytes = 10 * 4;
// Four integers plus the length field of an empty name: 20 bytes.
constexpr std::size_t kMinCCEntryBytes = 5 * 4;
} // namespace

const char* MessageUri(MessageKind kind) {
    static const char* const uris[] = {
        kHello,      kLoad,      kSetBrowser, kSetMasterTune, kSetCC,    kClearCC,       kLearn,   kKnob,
        kRaw,        kEditBegin, kEditEnd,    kSubscribe,     kPrograms, kPackages,      kCurrent, kBrowser,
        kMasterTune, kCCTable,   kDebug,      kStatus,        kKnobs,    kRestoreProblem};
    // This checks only the number of entries; two swapped entries would still compile and give the
    // wrong URI.
    static_assert(sizeof uris / sizeof uris[0] == static_cast<std::size_t>(MessageKind::Count));
    const auto i = static_cast<std::size_t>(kind);
    // Count itself and negative kinds, which become huge as size_t, give an empty string.
    return i < static_cast<std::size_t>(MessageKind::Count) ? uris[i] : "";
}

// Takes 40 bytes plus the characters of both names; kMinDescriptorBytes relies on this layout.
void WireWriter::descriptor(const vesk::uilayer::TotalDescriptor& d) {
    i32(d.Macro.Instrument);
    i32(d.Macro.Index.number);
    i32(d.Macro.Index.bank);
    i32(d.Program.Version);
    i32(d.Program.PresetType);
    i32(d.Program.CategoryID);
    i32(d.Program.Package.CompanyID);
    i32(d.Program.Package.PackageID);
    str(d.Program.ProgramName);
    str(d.Program.VariationName);
}

void WireWriter::tag(const vesk::uilayer::CategoryTag& t) {
    i32(t.Type);
    i32(t.Cate);
    i32(t.Desc.CompanyID);
    i32(t.Desc.PackageID);
    // The flag takes a full int32, so a tag always has 24 bytes.
    i32(t.IsActive ? 1 : 0);
    i32(t.NumberOfItems);
}

std::string WireReader::str() {
    const std::int32_t n = i32();
    // The length is checked before the string is built, so a bad one causes neither a large
    // allocation nor a read past the end.
    if (failed_ || n < 0 || static_cast<std::size_t>(n) > left_) {
        failed_ = true;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    at_ += n;
    left_ -= static_cast<std::size_t>(n);
    return s;
}

// Has no check of its own: after a failed read the remaining fields become zero or empty, and the
// caller has to ask failed().
vesk::uilayer::TotalDescriptor WireReader::descriptor() {
    vesk::uilayer::TotalDescriptor d;
    d.Macro.Instrument = i32();
    d.Macro.Index.number = i32();
    d.Macro.Index.bank = i32();
    d.Program.Version = i32();
    d.Program.PresetType = i32();
    d.Program.CategoryID = i32();
    d.Program.Package.CompanyID = i32();
    d.Program.Package.PackageID = i32();
    d.Program.ProgramName = str();
    d.Program.VariationName = str();
    return d;
}

vesk::uilayer::CategoryTag WireReader::tag() {
    vesk::uilayer::CategoryTag t;
    t.Type = i32();
    t.Cate = i32();
    t.Desc.CompanyID = i32();
    t.Desc.PackageID = i32();
    t.IsActive = i32() != 0;
    t.NumberOfItems = i32();
    return t;
}

std::int32_t WireReader::count(std::size_t itemBytes) {
    const std::int32_t n = i32();
    // Dividing avoids the overflow a product could have. With 50 bytes left and 20 per item, 50 /
    // 20 = 2, so a count of 3 fails.
    if (failed_ || n < 0 || (itemBytes > 0 && static_cast<std::size_t>(n) > left_ / itemBytes)) {
        failed_ = true;
        return -1;
    }
    return n;
}

void WriteCCTable(WireWriter& w, const CCTable& table) {
    w.i32(table.learning ? 1 : 0);
    w.i32(table.learnInstrument);
    w.i32(table.learnIndex);
    w.i32(static_cast<std::int32_t>(table.entries.size()));
    for (const CCEntry& e : table.entries) {
        w.i32(e.instrument);
        w.i32(e.index);
        w.i32(e.cc);
        w.i32(e.defaultCC);
        w.str(e.name);
    }
}

bool ReadCCTable(WireReader& r, CCTable& table) {
    CCTable t;
    t.learning = r.i32() != 0;
    t.learnInstrument = r.i32();
    t.learnIndex = r.i32();
    const std::int32_t n = r.count(kMinCCEntryBytes);
    // A failed count is -1, so the loop is skipped and the check below rejects the table.
    for (std::int32_t i = 0; i < n && r.ok(); ++i) {
        CCEntry e;
        e.instrument = r.i32();
        e.index = r.i32();
        e.cc = r.i32();
        e.defaultCC = r.i32();
        e.name = r.str();
        t.entries.push_back(std::move(e));
    }
    if (r.failed())
        return false;
    table = std::move(t);
    return true;
}

std::vector<std::vector<std::uint8_t>>
WriteProgramPages(const std::vector<vesk::uilayer::TotalDescriptor>& programs, std::size_t pageBytes) {
    std::vector<std::vector<std::uint8_t>> pages;
    const auto total = static_cast<std::int32_t>(programs.size());
    std::size_t next = 0;
    // The test comes last so that an empty list still yields one page, holding 0, 0, 0.
    do {
        // Each page: first, total, count, then whole descriptors while they fit (at least one).
        WireWriter body;
        std::int32_t count = 0;
        const std::size_t first = next;
        while (next < programs.size()) {
            // Encoded separately first, because the names make the size vary.
            WireWriter one;
            one.descriptor(programs[next]);
            // The 12 is the page's three leading integers. With pageBytes 100 and 44-byte
            // descriptors, two fit (44 + 44 + 12 = 100) and a third starts a new page. A
            // descriptor too large for any page is still taken when count is 0; otherwise next
            // would never advance.
            if (count > 0 && body.size() + one.size() + 12 > pageBytes)
                break;
            body.descriptor(programs[next]);
            ++count;
            ++next;
        }
        // Built after the body, since count is known only now.
        WireWriter page;
        page.i32(static_cast<std::int32_t>(first));
        page.i32(total);
        page.i32(count);
        std::vector<std::uint8_t> bytes = page.bytes();
        bytes.insert(bytes.end(), body.bytes().begin(), body.bytes().end());
        pages.push_back(std::move(bytes));
    } while (next < programs.size());
    return pages;
}

bool ReadProgramPage(WireReader& r, ProgramPage& page) {
    ProgramPage p;
    p.first = r.i32();
    p.total = r.i32();
    const std::int32_t n = r.count(kMinDescriptorBytes);
    for (std::int32_t i = 0; i < n && r.ok(); ++i)
        p.programs.push_back(r.descriptor());
    // The sum is made in 64 bits so that it can't overflow. With total 100 and first 98, two
    // programs pass and three are rejected.
    if (r.failed() || p.first < 0 || p.total < 0 || p.first > p.total ||
        static_cast<std::int64_t>(p.first) + static_cast<std::int64_t>(p.programs.size()) > p.total) {
        return false;
    }
    page = std::move(p);
    return true;
}

void WriteStatus(WireWriter& w, const StatusValues& s) {
    w.i32(s.instrument);
    w.i32(kStatusKinds);
    for (float v : s.values)
        w.f32(v);
}

bool ReadStatus(WireReader& r, StatusValues& s) {
    StatusValues out;
    out.instrument = r.i32();
    const std::int32_t n = r.count(4);
    for (std::int32_t i = 0; i < n && r.ok(); ++i) {
        const float v = r.f32();
        // Extra values are read but dropped; if fewer arrive, the rest stay 0.
        if (i < kStatusKinds)
            out.values[i] = v;
    }
    if (r.failed() || out.instrument < -1 || out.instrument > 5)
        return false;
    // One NaN or infinity rejects the whole message.
    for (float v : out.values)
        if (!std::isfinite(v))
            return false;
    s = out;
    return true;
}

void WriteKnobValues(WireWriter& w, const KnobValues& k) {
    w.i32(k.notify ? 1 : 0);
    w.i32(static_cast<std::int32_t>(k.knobs.size()));
    for (const KnobValue& v : k.knobs) {
        w.i32(v.instrument);
        w.i32(v.index);
        w.f32(v.value);
    }
}

bool ReadKnobValues(WireReader& r, KnobValues& k) {
    KnobValues out;
    out.notify = r.i32() != 0;
    // An entry is two integers and a float, 12 bytes.
    const std::int32_t n = r.count(12);
    for (std::int32_t i = 0; i < n && r.ok(); ++i) {
        KnobValue v;
        v.instrument = r.i32();
        v.index = r.i32();
        v.value = r.f32();
        // One bad entry discards the whole list, including the entries already read.
        if (v.instrument < 0 || v.instrument > 5 || v.index < 0 || !std::isfinite(v.value))
            return false;
        out.knobs.push_back(v);
    }
    if (r.failed())
        return false;
    k = std::move(out);
    return true;
}

} // namespace orvane::lv2ui
