/*
 * Builds the table popover and fills its rows from the program layer. setEditorMode and
 * setProgramLayer lead to the filter, and the row count, names and details are then all asked of
 * the layer through that filter. loadView makes the table with this object as data source and
 * delegate, and a view that passes Return to enterPressed. Centring a row takes two steps:
 * selectAndCentre leaves a request, and the next layout with a real height carries it out.
 */
#include "app/voicing/BramelVoicingEditorPopup.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/PopoverSizing.h"
#include "core/program/BramelProgramLayerTable.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace vesk::voicing {

using namespace orvane::platform::ui;
using vesk::uilayer::BramelProgramLayerTable;
namespace style = vesk::morv::style;

namespace {

// The popover's view: takes the keyboard so the Return key reaches the list.
class PopupView final : public View {
public:
    explicit PopupView(BramelVoicingEditorPopup& owner) : m_owner(owner) {}
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const KeyInput& key) override {
        if (key.key != KeyInput::Key::Return)
            return false;
        m_owner.enterPressed();
        return true;
    }

private:
    BramelVoicingEditorPopup& m_owner;
};

constexpr long kCheckTag = 7301;

} // namespace

void BramelVoicingEditorPopup::setEditorMode(std::int32_t mode) {
    // m_editorMode starts at 0, so the title test lets a first call with mode 0 through to set the
    // titles.
    if (mode == m_editorMode && !navigationItem().title.empty())
        return;
    m_editorMode = mode;
    navigationItem().title = getTitle();
    setTitle(getTitle());
    setupFilter();
}

void BramelVoicingEditorPopup::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer == m_programLayer)
        return;
    m_programLayer = layer;
    setupFilter();
}

// Picks the filter on the first call that finds a layer and keeps it from then on, even if the
// mode or the layer changes. A variation list therefore needs setEditorMode(1) before
// setProgramLayer; the other way round, the program filter of mode 0 stays.
void BramelVoicingEditorPopup::setupFilter() {
    if (m_programLayer == nullptr || m_filter != nullptr)
        return;
    m_filter = m_editorMode == 1 ? m_programLayer->GetVariationProgramFilter()
                                 : m_programLayer->GetPluginFactoryProgramFilter();
}

long BramelVoicingEditorPopup::numberOfRows(TableView&, long) {
    // Zero rows without a layer also keeps the table from asking for rowTitle and rowDetail, which
    // use the layer unchecked.
    return m_programLayer != nullptr ? m_programLayer->GetProgramCount(m_filter) : 0;
}

std::string BramelVoicingEditorPopup::rowTitle(std::int32_t row) const {
    const auto d = m_programLayer->GetProgramDescriptor(m_filter, row);
    return std::to_string(row + 1) + ". " +
           (m_editorMode == 1 ? d.Program.VariationName : d.Program.ProgramName);
}

std::string BramelVoicingEditorPopup::rowDetail(std::int32_t row) const {
    const auto d = m_programLayer->GetProgramDescriptor(m_filter, row);
    // The note and the box stand for the category and the package.
    return "\u266A:" + BramelProgramLayerTable::GetCategoryName(d.Program.CategoryID, 1) +
           ", \u25A3:" + BramelProgramLayerTable::GetPackageName(d.Program.Package, 0);
}

std::shared_ptr<TableViewCell> BramelVoicingEditorPopup::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->textLabel().setFont(Font::system(kTitleFontSize));
        cell->textLabel().setTextColor(style::label());
        cell->detailTextLabel().setTextColor(style::secondaryLabel());
        cell->detailTextLabel().setFont(Font::system(12));
        auto check = std::make_shared<Label>();
        check->setText("\u2713");
        check->setTextColor(style::tint());
        check->setFont(Font::boldSystem(18));
        check->setTextAlignment(TextAlignment::Center);
        check->setTag(kCheckTag);
        cell->contentView().addSubview(check);
        // Plain pointers are captured because the cell holds this hook, and a shared pointer to
        // the cell would keep it alive for good. The mark takes the right 40 units: in a cell 500
        // wide it starts at 460.
        cell->setLayoutHooks({}, [c = cell.get(), check = check.get()] {
            const Rect b = c->bounds();
            check->setFrame(Rect(b.width() - 40, 0, 40, b.height()));
        });
    }
    const auto row = static_cast<std::int32_t>(path.row);
    cell->textLabel().setText(rowTitle(row));
    cell->detailTextLabel().setText(rowDetail(row));
    // A reused cell still shows the mark of its former row, so the label is found by its tag and
    // set for every row, not just the checked one.
    for (const auto& v : cell->contentView().subviews())
        if (v->tag() == kCheckTag)
            v->setHidden(!rowChecked(row));
    return cell;
}

void BramelVoicingEditorPopup::loadView() {
    auto v = std::make_shared<PopupView>(*this);
    v->setBackgroundColor(style::systemBackground());
    m_table = std::make_shared<TableView>();
    m_table->setBackgroundColor(style::systemBackground());
    m_table->setSeparatorColor(style::separator());
    m_table->setRowHeight(kRowHeight);
    // The aliasing constructor shares ownership with shared_from_this but points at this class,
    // from which the data source base can be reached. The popover must already be owned by a
    // shared_ptr when its view loads.
    m_table->setDataSource(std::static_pointer_cast<TableViewDataSource>(
        std::shared_ptr<BramelVoicingEditorPopup>(shared_from_this(), this)));
    m_table->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(
        std::shared_ptr<BramelVoicingEditorPopup>(shared_from_this(), this)));
    v->addSubview(m_table);
    v->setLayoutHooks({}, [this, v = v.get()] {
        m_table->setFrame(v->safeAreaRect());
        // The marked row is brought to the middle once the list has its size.
        if (m_scrollPending && m_table->bounds().height() > 0) {
            // Cleared before scrolling so that one request centres once, and later layouts leave
            // the user's scroll position alone.
            m_scrollPending = false;
            if (auto selected = m_table->indexPathForSelectedRow())
                m_table->scrollToRow(*selected, ScrollPosition::Middle, false);
        }
    });
    setView(v);
    navigationItem().title = getTitle();
}

void BramelVoicingEditorPopup::presentAlert(std::shared_ptr<ViewController> alert) {
    // Stored even when the popover is in no window; in that case nothing is presented.
    m_alert = alert;
    if (window() == nullptr)
        return;
    vesk::morv::presentFromTop(*this, std::move(alert));
}

void BramelVoicingEditorPopup::selectAndCentre(std::int32_t row) {
    if (!m_table)
        return;
    // Selects without scrolling, as the table may have no height yet; the layout hook later
    // centres whatever row is selected.
    m_table->selectRow(IndexPath{0, row}, false, ScrollPosition::None);
    m_scrollPending = true;
    view()->setNeedsLayout();
}

void BramelVoicingEditorPopup::reload() {
    if (m_table)
        m_table->reloadData();
}

} // namespace vesk::voicing
