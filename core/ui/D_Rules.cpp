/*
 * Shows the technology's design rules in a dialog with two tabs: a read-only grid of rules per
 * layer, and a table of rule codes with their values and sentences. The constructor only builds
 * the widgets and leaves both tables with no rows. showEvent calls UpdateOptions, which fills the
 * tables from buildRulesGrid and buildRuleCodeRows over the TechnologyRules and LayerTable that
 * the dialog holds by reference, so both must outlive the dialog. ShowRule shows the dialog on the
 * codes tab and selects the row of one code. Every text from the records goes through q before Qt
 * sees it.
 */
#include "core/ui/D_Rules.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/RulesGrid.h"
#include "platform/Cp1252.h"

namespace quill {

namespace {
// Record strings are CP1252, so they are converted to UTF-8 before QString decodes them.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }
}  // namespace

// Every widget gets a parent, either directly or through addTab and the layouts, so Qt deletes
// them together with the dialog.
TFormRules::TFormRules(const TechnologyRules& tech, const LayerTable& layers, QWidget* parent)
    : QDialog(parent), tech_(tech), layers_(layers) {
  setObjectName(QStringLiteral("FormRules"));
  GroupRules = new QGroupBox(QString::fromLatin1(kRulesGroupCaption), this);
  GroupRules->setObjectName(QStringLiteral("GroupRules"));

  // the two header rows are grid rows, as in the original fixed rows, so
  // row numbers match the content rows
  StringRules = new QTableWidget(0, kRulesGridColumns, GroupRules);
  StringRules->setObjectName(QStringLiteral("StringRules"));
  StringRules->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringRules->setSelectionMode(QAbstractItemView::NoSelection);
  StringRules->setFocusPolicy(Qt::NoFocus);
  StringRules->horizontalHeader()->hide();
  StringRules->verticalHeader()->hide();
  StringRules->verticalHeader()->setDefaultSectionSize(StringRules->fontMetrics().height() + 4);

  LabelTechno = new QLabel(GroupRules);
  LabelTechno->setObjectName(QStringLiteral("LabelTechno"));
  // Plain text keeps a technology name from being read as rich text.
  LabelTechno->setTextFormat(Qt::PlainText);

  sbOk = new QPushButton(QStringLiteral("OK"), this);
  sbOk->setObjectName(QStringLiteral("sbOk"));
  sbOk->setDefault(true);
  connect(sbOk, &QPushButton::clicked, this, &TFormRules::sbOkClick);

  TabRules = new QTabWidget(this);
  TabRules->setObjectName(QStringLiteral("TabRules"));
  TabCodes = new QWidget;
  TabCodes->setObjectName(QStringLiteral("TabCodes"));
  StringCodes = new QTableWidget(0, 3, TabCodes);
  StringCodes->setObjectName(QStringLiteral("StringCodes"));
  StringCodes->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Value"), QStringLiteral("Rule")});
  StringCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Selection covers whole rows and one row at a time, so ShowRule's selectRow marks exactly one
  // code.
  StringCodes->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringCodes->setSelectionMode(QAbstractItemView::SingleSelection);
  StringCodes->verticalHeader()->hide();
  StringCodes->verticalHeader()->setDefaultSectionSize(StringCodes->fontMetrics().height() + 6);
  StringCodes->horizontalHeader()->setStretchLastSection(true);
  StringCodes->setWordWrap(false);

  auto* g = new QVBoxLayout(GroupRules);
  g->addWidget(LabelTechno);
  g->addWidget(StringRules);
  auto* codes = new QVBoxLayout(TabCodes);
  auto* hint = new QLabel(QStringLiteral("Every rule the Design Rule Checker can name. A rule it found broken "
                                         "reads \"The ... is less than N lambda (code)\" on the layout."),
                          TabCodes);
  hint->setWordWrap(true);
  codes->addWidget(hint);
  codes->addWidget(StringCodes);
  TabRules->addTab(GroupRules, QStringLiteral("Layers"));
  TabRules->addTab(TabCodes, QStringLiteral("Rule codes"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(TabRules);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(sbOk);
  v->addLayout(h);
  resize(900, 560);
}

// Both tables are rebuilt from scratch on every call. clearContents deletes the old items, and
// setRowCount then matches the new row count.
void TFormRules::UpdateOptions() {
  RulesGrid grid = buildRulesGrid(tech_, layers_);
  setWindowTitle(q(grid.caption));
  LabelTechno->setText(q(grid.techno));

  StringRules->clearContents();
  StringRules->setRowCount(static_cast<int>(grid.rows.size()));
  QFont headerFont = StringRules->font();
  headerFont.setBold(true);
  QBrush headerBack = palette().brush(QPalette::Button);
  for (int r = 0; r < static_cast<int>(grid.rows.size()); ++r) {
    const RulesGridRow& row = grid.rows[static_cast<std::size_t>(r)];
    for (int c = 0; c < kRulesGridColumns; ++c) {
      auto* item = new QTableWidgetItem(q(row[static_cast<std::size_t>(c)]));
      item->setFlags(Qt::ItemIsEnabled);
      // The first kRulesGridHeaderRows rows and the first column get bold text on the button
      // color, and the cells to the right of column 0 are right-aligned.
      if (r < kRulesGridHeaderRows || c == 0) {
        item->setFont(headerFont);
        item->setBackground(headerBack);
      }
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      StringRules->setItem(r, c, item);
    }
  }
  StringRules->resizeColumnsToContents();

  const std::vector<RuleCodeRow> codes = buildRuleCodeRows(tech_, layers_);
  StringCodes->clearContents();
  StringCodes->setRowCount(static_cast<int>(codes.size()));
  const QBrush grey = palette().brush(QPalette::Disabled, QPalette::Text);
  for (int r = 0; r < static_cast<int>(codes.size()); ++r) {
    const RuleCodeRow& row = codes[static_cast<std::size_t>(r)];
    const QString texts[3] = {q(row.code), q(row.value), q(row.sentence)};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (c == 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Codes whose row is not marked checked are drawn in the disabled text color.
      if (!row.checked) item->setForeground(grey);
      StringCodes->setItem(r, c, item);
    }
  }
  StringCodes->resizeColumnsToContents();
}

bool TFormRules::ShowRule(const std::string& code) {
  show();
  raise();
  activateWindow();
  TabRules->setCurrentWidget(TabCodes);
  // The index is found in a list built the same way UpdateOptions builds the table, so it names
  // the same row as long as the records have not changed since the table was filled.
  const int row = ruleCodeRowOf(buildRuleCodeRows(tech_, layers_), code);
  // When the code is unknown, the codes tab stays visible with nothing selected.
  if (row < 0) {
    StringCodes->clearSelection();
    return false;
  }
  StringCodes->selectRow(row);
  StringCodes->scrollToItem(StringCodes->item(row, 0), QAbstractItemView::PositionAtCenter);
  return true;
}

void TFormRules::sbOkClick() { accept(); }

void TFormRules::showEvent(QShowEvent* e) {
  // Refreshing before the base handler keeps every showing in step with the current records.
  UpdateOptions();
  QDialog::showEvent(e);
}

}  // namespace quill
