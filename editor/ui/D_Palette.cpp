/*
 * Presents the Palette model as a small tool window: a grid of tool buttons above one row per
 * layer, each row with a layer button and a protect button. A click only calls the model
 * (ToolClick, SetLayer, ToggleProtection). The model's change callback then runs UpdateOptions,
 * which lays the rows out again and sets each button's checked state, colour, swatch and tooltip
 * from the model. The callback is set in the constructor and cleared in the destructor. FormCreate
 * shows the window before Palette::Init runs.
 */
#include "editor/ui/D_Palette.h"

#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>

#include "platform/Cp1252.h"
#include "platform/ui/QtSurface.h"

namespace quill {

namespace {

// Model strings are CP1252; they pass through UTF-8 to become the QString tooltips for layer names
// and hints.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }

// glyphs of the small buttons, in PaletteTool order
constexpr const char* kToolGlyphs[kPaletteToolCount] = {
    "Po", "N+", "P+", "V1", "Vx", "Mos", "Ct", "R", "C", "L", "0", "1", "2", "Pu", "Ck", "V", "~",
};

constexpr int kToolSize = 20;
constexpr int kRowSpacing = 22;  // between the rows of the layer column
// Height reserved for the tool grid: the layer column starts at 6 + 22·3 = 72 px. With six tools
// per row, tool 7 sits at x = 2 + 20·1 = 22, y = 2 + 22·1 = 24.
constexpr int kToolRows = 3;
constexpr int kToolsPerRow = 6;
constexpr int kLayerButtonWidth = 98;
constexpr int kProtectWidth = 21;
constexpr int kSwatch = 12;

// a small sample of the layer as the view draws it in colour
QPixmap swatch(const LayerRecord& l) {
  QtSurface s(kSwatch, kSwatch, 0);
  const int n = kSwatch;
  // The layer's style value picks the drawing; any value other than 1 to 5 falls back to a plain
  // outline in the layer colour.
  switch (l.style) {
    case 1: s.fillRect(0, 0, n, n, l.colour); break;
    case 2:
      s.outlineRect(0, 0, n, n, l.colour);
      s.line(0, 0, n - 1, n - 1, l.colour);
      s.line(0, n - 1, n - 1, 0, l.colour);
      break;
    case 3: s.fillPattern(0, 0, n, n, l.pattern, l.colour); break;
    case 4:
      s.outlineRect(2, 2, n - 2, n - 2, l.colour);
      s.line(n / 2, 3, n / 2, n - 4, l.colour);
      s.line(3, n / 2, n - 4, n / 2, l.colour);
      break;
    case 5:
      s.fillPattern(0, 0, n, n, l.pattern, l.colour);
      s.fillRect(3, 3, n - 3, n - 3, 0);
      break;
    default: s.outlineRect(0, 0, n, n, l.colour); break;
  }
  return QPixmap::fromImage(s.image());
}

}  // namespace

// Every button is a child of the window with no layout manager, and layout() places them by hand.
// Object names come from the tool names and layer codes.
TFormPalette::TFormPalette(Palette& palette, const LayerTable& layers, QWidget* parent)
    : QWidget(parent, Qt::Tool), palette_(palette), layers_(layers) {
  setObjectName(QStringLiteral("FormPalette"));
  setWindowTitle(QStringLiteral("Palette"));

  QFont small = font();
  small.setPointSize(7);
  for (int i = 0; i < kPaletteToolCount; ++i) {
    auto t = static_cast<PaletteTool>(i);
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(paletteToolInfo(t).name));
    b->setText(QString::fromLatin1(kToolGlyphs[i]));
    b->setFont(small);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(kToolSize, kToolSize);
    // the palette decides which button is down; a click on a pressed one arms it again
    connect(b, &QToolButton::clicked, this, [this, t] { palette_.ToolClick(t); });
    toolButtons_[static_cast<std::size_t>(i)] = b;
  }

  for (int r = 0; r < kPaletteRowCount; ++r) {
    const PaletteRow& row = paletteRows()[static_cast<std::size_t>(r)];
    const QString code = QString::fromLatin1(layers_[row.layer].code.c_str());
    auto* lb = new QToolButton(this);
    lb->setObjectName(QStringLiteral("sbLayer") + code);
    lb->setText(QString::fromLatin1(row.caption));
    lb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lb->setIconSize(QSize(kSwatch, kSwatch));
    lb->setFocusPolicy(Qt::NoFocus);
    lb->setCheckable(true);  // the current layer's button stays down
    lb->setFixedSize(kLayerButtonWidth, kToolSize);
    const int layer = row.layer;
    connect(lb, &QToolButton::clicked, this, [this, layer] { palette_.SetLayer(layer, true); });
    layerButtons_[static_cast<std::size_t>(r)] = lb;

    auto* pb = new QToolButton(this);
    pb->setObjectName(QStringLiteral("sbProtect") + code);
    pb->setText(QStringLiteral("P"));
    pb->setFont(small);
    pb->setCheckable(true);
    pb->setFocusPolicy(Qt::NoFocus);
    pb->setFixedSize(kProtectWidth, kToolSize);
    connect(pb, &QToolButton::clicked, this, [this, layer] { palette_.ToggleProtection(layer); });
    protectButtons_[static_cast<std::size_t>(r)] = pb;
  }

  // Registered before the first refresh so later model changes repaint the window; the destructor
  // clears it so the model does not call back into a destroyed window.
  palette_.setOnChanged([this] { UpdateOptions(); });
  UpdateOptions();
}

TFormPalette::~TFormPalette() { palette_.setOnChanged(nullptr); }

void TFormPalette::placeBeside(const QRect& mainFrame) {
  // Aligns the palette's right edge with the main frame's right edge, 95 px below the frame's top.
  move(mainFrame.left() + mainFrame.width() - kWidth, mainFrame.top() + 95);
}

void TFormPalette::FormCreate(const QRect& mainFrame) {
  if (isWindow()) placeBeside(mainFrame);  // a docked palette has its place already
  show();
  palette_.Init();
}

void TFormPalette::layout() {
  for (int i = 0; i < kPaletteToolCount; ++i)
    toolButtons_[static_cast<std::size_t>(i)]->move(2 + kToolSize * (i % kToolsPerRow),
                                                    2 + kRowSpacing * (i / kToolsPerRow));
  int y = 6 + kRowSpacing * kToolRows;
  for (int r = 0; r < kPaletteRowCount; ++r) {
    bool shown = palette_.rowShown(r);
    layerButtons_[static_cast<std::size_t>(r)]->setHidden(!shown);
    protectButtons_[static_cast<std::size_t>(r)]->setHidden(!shown);
    // Hidden rows take no vertical space, so the shown rows close up beneath the tool grid.
    if (!shown) continue;
    layerButtons_[static_cast<std::size_t>(r)]->move(2, y);
    protectButtons_[static_cast<std::size_t>(r)]->move(2 + kLayerButtonWidth + 1, y);
    y += kRowSpacing;
  }
  // The window is at least as tall as the model asks, and 4 px taller than the last shown row.
  setFixedSize(kWidth, std::max(palette_.windowHeight(), y + 4));
}

void TFormPalette::UpdateOptions() {
  layout();
  // The highlighted row is checked and captioned in red; every other row gets the normal text
  // colour back, so an earlier highlight is cleared.
  const int red = palette_.highlightedRow();
  const QColor normal = palette().color(QPalette::WindowText);
  for (int r = 0; r < kPaletteRowCount; ++r) {
    const PaletteRow& row = paletteRows()[static_cast<std::size_t>(r)];
    QToolButton* lb = layerButtons_[static_cast<std::size_t>(r)];
    QPalette pal = lb->palette();
    pal.setColor(QPalette::ButtonText, r == red ? QColor(255, 0, 0) : normal);
    lb->setPalette(pal);
    lb->setChecked(r == red);
    lb->setIcon(swatch(layers_[row.layer]));
    lb->setToolTip(q(layers_[row.layer].name));

    QToolButton* pb = protectButtons_[static_cast<std::size_t>(r)];
    pb->setChecked(palette_.protectDown(r));
    pb->setToolTip(q(palette_.protectHint(r)));
  }
  // An empty optional equals no tool, so when nothing is pressed every tool button ends unchecked.
  const std::optional<PaletteTool> pressed = palette_.pressedTool();
  for (int i = 0; i < kPaletteToolCount; ++i) {
    auto t = static_cast<PaletteTool>(i);
    QToolButton* b = toolButtons_[static_cast<std::size_t>(i)];
    b->setChecked(pressed == t);
    b->setToolTip(q(palette_.toolHint(t)));
  }
}

void TFormPalette::showEvent(QShowEvent* e) {
  UpdateOptions();
  QWidget::showEvent(e);
}

void TFormPalette::keyPressEvent(QKeyEvent* e) {
  // Escape goes to the model and is consumed; every other key takes the default path.
  if (e->key() == Qt::Key_Escape) {
    palette_.Escape();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace quill
