/*
 * Implements the main window over the editor model. Tmdiframe does nothing until bind creates the
 * model, attaches its controller to the drawing widget and lets each window feature register its
 * commands; menus and tool bar are then rebuilt from the controller's entries. Every menu entry,
 * tool button, key and pop-up choice goes to the controller. After each one, the mode button for
 * the controller's state is pressed and commandsChanged copies enabled, checked, caption and
 * shortcut states back onto the actions. unbind, also run by the destructor, detaches the widget
 * before the model is released.
 */
#include "workbench/ui/Frame.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QStatusBar>
#include <QUrl>
#include <cstdlib>

#include "core/ui/D_Rules.h"
#include "editor/ui/D_Palette.h"
#include "editor/ui/EditTools.h"
#include "platform/Bundle.h"
#include "platform/Cp1252.h"
#include "workbench/ui/SimulationWindows.h"
#include "workbench/VerifyCommands.h"
#include "workbench/ui/WindowFeatures.h"

namespace quill {

namespace {
// The program's strings are CP1252 bytes, so every text shown in Qt is converted to UTF-8 first
// and then to a QString.
QString q(const std::string& s) { return QString::fromUtf8(cp1252ToUtf8(s)); }

// Small glyphs for the tool buttons, drawn rather than shipped.
QIcon toolIcon(const QString& name) {
  // A name with no branch below gets this transparent 22 by 22 pixmap as it is, which is a blank
  // icon.
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(30, 30, 30), blue(40, 80, 200), red(200, 40, 40), green(30, 140, 60);
  p.setPen(QPen(ink, 1.4));
  // Draws an arrow whose tip is at tip and which points along (dx, dy); the head's base is 6 back
  // from the tip, spread 5 to each side. For sbRight, tip (19,11) with dx 1 gives head corners
  // (13,16) and (13,6) and a shaft from (5,11) to (14,11). It leaves the pen blue afterwards.
  auto arrow = [&](QPointF tip, double dx, double dy) {
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip.x() - 6 * dx + 5 * dy, tip.y() - 6 * dy + 5 * dx);
    path.lineTo(tip.x() - 6 * dx - 5 * dy, tip.y() - 6 * dy - 5 * dx);
    path.closeSubpath();
    p.fillPath(path, blue);
    p.setPen(QPen(blue, 2.2));
    p.drawLine(tip - QPointF(14 * dx, 14 * dy), tip - QPointF(5 * dx, 5 * dy));
  };
  // A magnifier with a horizontal bar; the vertical bar that turns it into a plus is added only
  // when sign starts with '+'.
  auto lens = [&](const char* sign) {
    p.setPen(QPen(ink, 1.8));
    p.drawEllipse(QPointF(9, 9), 6, 6);
    p.drawLine(QPointF(13.5, 13.5), QPointF(20, 20));
    p.setPen(QPen(blue, 1.8));
    p.drawLine(QPointF(6, 9), QPointF(12, 9));
    if (sign[0] == '+') p.drawLine(QPointF(9, 6), QPointF(9, 12));
  };
  if (name == "sbfileopen") {
    p.setBrush(QColor(230, 190, 90));
    p.drawRect(QRectF(2, 6, 17, 12));
    p.drawLine(QPointF(2, 6), QPointF(8, 6));
  } else if (name == "sbfilesave") {
    p.setBrush(QColor(90, 110, 180));
    p.drawRect(QRectF(3, 3, 16, 16));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 10, 6));
  } else if (name == "sbBox") {
    p.setBrush(QColor(220, 60, 60));
    p.drawRect(QRectF(4, 6, 14, 10));
  } else if (name == "sbCut") {
    p.setPen(QPen(red, 2.2));
    p.drawLine(QPointF(5, 5), QPointF(17, 17));
    p.drawLine(QPointF(17, 5), QPointF(5, 17));
  } else if (name == "sbCopy") {
    p.setBrush(QColor(120, 160, 230));
    p.drawRect(QRectF(3, 3, 10, 10));
    p.drawRect(QRectF(9, 9, 10, 10));
  } else if (name == "sbStretch") {
    p.setPen(QPen(ink, 1.2, Qt::DashLine));
    p.drawRect(QRectF(3, 5, 9, 12));
    arrow(QPointF(20, 11), 1, 0);
  } else if (name == "sbzoomin") {
    lens("+");
  } else if (name == "sbzoomout") {
    lens("-");
  } else if (name == "sbshow") {
    p.drawRect(QRectF(2, 2, 18, 18));
    p.setBrush(QColor(220, 60, 60));
    p.drawRect(QRectF(6, 6, 10, 10));
  } else if (name == "viewNode") {
    p.setPen(QPen(green, 2.4));
    p.drawLine(QPointF(3, 11), QPointF(19, 11));
    p.drawLine(QPointF(11, 3), QPointF(11, 19));
    p.setBrush(green);
    p.drawEllipse(QPointF(11, 11), 3, 3);
  } else if (name == "sbSimul") {
    p.setPen(QPen(blue, 1.8));
    p.drawPolyline(QPolygonF({QPointF(2, 17), QPointF(7, 17), QPointF(7, 5), QPointF(14, 5), QPointF(14, 17),
                              QPointF(20, 17)}));
  } else if (name == "sbRuler") {
    p.setBrush(QColor(240, 210, 110));
    p.drawRect(QRectF(2, 8, 18, 7));
    // Ticks at x = 4, 7, 10, 13, 16, 19 alternate in length: odd x ends at 11, even x at 12.
    for (int x = 4; x < 20; x += 3) p.drawLine(QPointF(x, 8), QPointF(x, x % 2 ? 11 : 12));
  } else if (name == "sbProcess") {
    p.fillRect(QRectF(2, 13, 18, 7), QColor(150, 110, 60));
    p.fillRect(QRectF(6, 9, 10, 4), QColor(220, 60, 60));
    p.fillRect(QRectF(2, 7, 18, 2), QColor(60, 90, 220));
  } else if (name == "sbFactory") {
    p.setBrush(QColor(160, 160, 170));
    p.drawPolygon(QPolygonF({QPointF(2, 20), QPointF(2, 9), QPointF(8, 13), QPointF(8, 9), QPointF(14, 13),
                             QPointF(14, 4), QPointF(19, 4), QPointF(19, 20)}));
  } else if (name == "sbDrc") {
    p.setPen(QPen(green, 2.4));
    p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(9, 17), QPointF(18, 5)}));
  } else if (name == "sbText") {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, QStringLiteral("A"));
  } else if (name == "sbConnect") {
    p.setBrush(QColor(60, 90, 220));
    p.drawRect(QRectF(2, 4, 18, 6));
    p.setBrush(QColor(220, 60, 60));
    p.drawRect(QRectF(2, 13, 18, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 7, 6, 9));
  } else if (name == "sbViewMos") {
    p.fillRect(QRectF(9, 2, 4, 18), QColor(220, 60, 60));
    p.fillRect(QRectF(2, 8, 18, 6), QColor(40, 150, 60));
  } else if (name == "sbPalette") {
    const QColor c[] = {QColor(220, 60, 60), QColor(60, 90, 220), QColor(40, 150, 60), QColor(230, 200, 60)};
    // A 2 by 2 grid of 7-pixel squares at offsets 3 and 12, filled in reading order.
    for (int i = 0; i < 4; ++i) p.fillRect(QRectF(3 + (i % 2) * 9, 3 + (i / 2) * 9, 7, 7), c[i]);
  } else if (name == "sbLeft") {
    arrow(QPointF(3, 11), -1, 0);
  } else if (name == "sbRight") {
    arrow(QPointF(19, 11), 1, 0);
  } else if (name == "sbUp") {
    arrow(QPointF(11, 3), 0, -1);
  } else if (name == "sbDown") {
    arrow(QPointF(11, 19), 0, 1);
  }
  return QIcon(pm);
}
}  // namespace

// ------------------------------------------------------------- help pages

std::string QtHelpOpener::pathOf(const std::string& page) const {
  // Backslashes become slashes and the result is joined to the folder with exactly one added
  // slash; an empty page gives the folder followed by "/".
  std::string rel = page;
  for (char& c : rel)
    if (c == '\\') c = '/';
  return folder_ + "/" + rel;
}

bool QtHelpOpener::open(const std::string& page) {
  const QString path = q(pathOf(page));
  // A missing path or a directory returns false without asking the desktop; otherwise the result
  // is whether the desktop accepted the URL.
  if (!QFileInfo(path).isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ------------------------------------------------------------- the window

// The status line that also writes to the debug log once Debug was asked for.
class Tmdiframe::FrameStatus : public QtStatusMessage {
 public:
  using QtStatusMessage::QtStatusMessage;
  DebugLog* log = nullptr;

 protected:
  void show(int panel, std::string_view text) override {
    // Texts for the Technology panel and empty texts are kept out of the log, but every text still
    // reaches the status bar.
    if (log && panel != StatusMessage::Technology && !text.empty()) log->addLine(std::string(text));
    QtStatusMessage::show(panel, text);
  }
};

void Tmdiframe::logStatus(DebugLog* log) { status_->log = log; }

QtStatusMessage& Tmdiframe::status() { return *status_; }

Tmdiframe::Tmdiframe(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mdiframe"));
  setWindowTitle(QStringLiteral("Quillmere 3"));
  PaintLayout = new LayoutWidget(this);
  setCentralWidget(PaintLayout);
  // The status line exists from construction on, before bind, so the context's services can write
  // to it at any time.
  status_ = std::make_unique<FrameStatus>(statusBar());
  LabelCursor = new QLabel(this);
  LabelCursor->setObjectName(QStringLiteral("LabelCursor"));
  LabelCursor->setMinimumWidth(260);
  LabelMode = new QLabel(this);
  LabelMode->setObjectName(QStringLiteral("LabelMode"));
  LabelMode->setMinimumWidth(170);
  statusBar()->addPermanentWidget(LabelCursor);
  statusBar()->addPermanentWidget(LabelMode);
  printer_ = std::make_unique<QPrinter>();
  ToolBar1 = addToolBar(QStringLiteral("Tools"));
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(22, 22));
  // Only mode buttons join this exclusive group, so at most one of them is checked.
  modeGroup_ = new QActionGroup(this);
  modeGroup_->setExclusive(true);
  // the hidden member of the group: pressed when no mode button should be
  sbNone = new QAction(this);
  sbNone->setObjectName(QStringLiteral("sbNone"));
  sbNone->setCheckable(true);
  sbNone->setVisible(false);
  modeGroup_->addAction(sbNone);
  // The widget's right-button and key signals come here; both handlers return at once while no
  // model is bound.
  connect(PaintLayout, &LayoutWidget::popupRequested, this, &Tmdiframe::showPopup);
  connect(PaintLayout, &LayoutWidget::keyPressed, this, &Tmdiframe::handleKey);
  resize(1200, 800);
}

// Because it runs in the destructor body, the model is torn down while the window's child widgets
// still exist, since Qt deletes children only later in the QObject destructor.
Tmdiframe::~Tmdiframe() { unbind(); }

void Tmdiframe::unbind() {
  // the widget must not call a controller that is gone
  if (PaintLayout) PaintLayout->setController(nullptr);
  model_.reset();  // the features (windows first, the last made first), the records, the controller
  // After this, model_ is null, so every handler that checks it does nothing until the next bind.
  ctx_ = nullptr;
}

void Tmdiframe::bind(AppContext& ctx) {
  // bind works only once; while a model exists, further calls are ignored.
  if (model_) return;
  ctx_ = &ctx;
  systemHelp_ = std::make_unique<QtHelpOpener>(
      helpFolder(QDir::currentPath().toStdString(), bundledDataFolders(programFolder(), std::getenv("QUILLMERE_DATA"))));
  model_ = std::make_unique<EditorModel>(ctx, &PaintLayout->surface(), *this, *this);
  // Whenever the view finishes drawing, the widget is scheduled to repaint.
  model_->view().setDrawnCallback([this] { PaintLayout->update(); });
  // The controller is attached before the features are created, and the features must register
  // their commands before rebuildCommands reads them.
  PaintLayout->setController(&model_->frame());
  for (const WindowFeature& f : windowFeatures()) f.create(*model_, *this);
  rebuildCommands();
  // The window starts with no mode button pressed.
  pressModeButton(Command::None);
  commandsChanged();
}

void Tmdiframe::createToolWindows() {
  // Does nothing before bind or when the palette already exists, so the palette window is made at
  // most once.
  if (!model_ || FormPalette()) return;
  PaletteWindow& w = model_->add<PaletteWindow>(*model_, *this);
  controller().setPalette(this);
  w.form.FormCreate(frameGeometry());
  commandsChanged();
}

TFormPalette* Tmdiframe::FormPalette() const {
  PaletteWindow* w = model_ ? model_->find<PaletteWindow>() : nullptr;
  return w ? &w->form : nullptr;
}

FrameSimulation* Tmdiframe::simulation() const { return model_ ? model_->find<FrameSimulation>() : nullptr; }

EditToolWindows* Tmdiframe::editTools() const { return model_ ? model_->find<EditToolWindows>() : nullptr; }

void Tmdiframe::showDesignRules(const std::string& code) {
  RulesWindow* w = model_ ? model_->find<RulesWindow>() : nullptr;
  if (!w) return;
  // The rules form is created on first use and then kept.
  if (!w->form) w->form = std::make_unique<TFormRules>(ctx_->tech, ctx_->db.layers, this);
  std::string rule = code;
  if (rule.empty()) {
    // the rule the last check found broken first, if any
    const DrcResult& last = model_->verify().lastResult();
    if (last.errorCount > 0 && !last.violations.empty()) rule = last.violations.front().code;
  }
  w->form->UpdateOptions();
  // The form is shown at a rule only when a code is known and ShowRule accepts it; otherwise it is
  // shown as it stands.
  if (rule.empty() || !w->form->ShowRule(rule)) w->form->show();
  w->form->raise();
}

QDockWidget* Tmdiframe::DockPalette() const {
  PaletteWindow* w = model_ ? model_->find<PaletteWindow>() : nullptr;
  return w ? &w->dock : nullptr;
}

void Tmdiframe::showPalette() {
  QDockWidget* d = DockPalette();
  if (!d) return;
  d->show();
  FormPalette()->show();
  d->raise();
}

// Docked, the palette stays: the simulation window covers it anyway, and
// hiding it would widen the drawing and rescale the layout behind the plot,
// then shrink it back on close. Floating, it would sit over the plot.
void Tmdiframe::hidePalette() {
  if (QDockWidget* d = DockPalette(); d && d->isFloating()) d->hide();
}

void Tmdiframe::protectAll() {
  if (model_) model_->palette().ProtectAll();
}

void Tmdiframe::unprotectAll() {
  if (model_) model_->palette().UnprotectAll();
}

void Tmdiframe::showMetalButtons(bool release) {
  if (model_) model_->palette().ShowMetalButtons(release);
}

QAction* Tmdiframe::action(const QString& name) const { return findChild<QAction*>(name); }

void Tmdiframe::rebuildCommands() {
  // The old actions are deleted before the maps are cleared, so no pointer to a deleted action is
  // kept.
  for (auto& [c, a] : actions_) delete a;
  for (auto& [c, a] : toolActions_) delete a;
  actions_.clear();
  toolActions_.clear();
  menuBar()->clear();
  ToolBar1->clear();
  // With no model, menus and tool bar stay empty.
  if (!model_) return;
  buildMenus();
  buildToolBar();
  commandsChanged();
}

void Tmdiframe::buildMenus() {
  std::map<std::string, QMenu*> menus, submenus;
  for (const MenuEntry& e : controller().menu()) {
    // Top menus are created on the first entry that names them, so they appear in the order of
    // first use.
    QMenu*& top = menus[e.menu];
    if (!top) {
      top = menuBar()->addMenu(q(e.menu));
      // The object name is the caption without its accelerator marks: "&File" becomes "mnuFile".
      top->setObjectName(QStringLiteral("mnu") + q(e.menu).remove('&'));
      // Command states are refreshed each time a menu is about to open.
      connect(top, &QMenu::aboutToShow, this, &Tmdiframe::commandsChanged);
    }
    QMenu* target = top;
    if (*e.submenu) {
      // Submenus are keyed by menu and submenu together, so the same submenu name under two menus
      // gives two submenus.
      QMenu*& sub = submenus[std::string(e.menu) + "/" + e.submenu];
      if (!sub) {
        // Inside a submenu, separatorBefore counts only on the entry that creates the submenu,
        // where it puts the separator in the parent menu; later entries of the submenu ignore it.
        if (e.separatorBefore) top->addSeparator();
        sub = top->addMenu(q(e.submenu));
      }
      target = sub;
    } else if (e.separatorBefore) {
      target->addSeparator();
    }
    QAction* a = target->addAction(q(e.caption));
    a->setObjectName(QString::fromLatin1(e.name));
    a->setCheckable(e.checkable);
    const Command c = e.command;
    // The command is copied into the lambda, so the connection does not depend on the entry after
    // the loop moves on.
    connect(a, &QAction::triggered, this, [this, c] { run(c); });
    // A multimap, because a menu entry and a tool button, or several entries, can share a command.
    actions_.emplace(c, a);
  }
}

void Tmdiframe::buildToolBar() {
  for (const ToolButtonEntry& b : controller().toolBar()) {
    const QString name = QString::fromLatin1(b.name);
    // A separator goes before each of these four buttons, which splits the bar into groups.
    if (name == "sbBox" || name == "sbSimul" || name == "sbPalette" || name == "sbLeft") ToolBar1->addSeparator();
    QAction* a = ToolBar1->addAction(toolIcon(name), q(b.hint));
    a->setObjectName(name);
    a->setToolTip(q(b.hint));
    a->setCheckable(b.checkable);
    // Only the two-state mode buttons join the exclusive group; other checkable buttons toggle on
    // their own.
    if (b.modeGroup) modeGroup_->addAction(a);
    const Command c = b.command;
    connect(a, &QAction::triggered, this, [this, c] { run(c); });
    toolActions_[c] = a;
  }
}

void Tmdiframe::run(Command c) {
  if (!model_) return;
  controller().execute(c);
  // Checked again after the command, so nothing below runs against a model released while the
  // command ran.
  if (model_) {
    // a group button shows the state, whatever was clicked
    pressModeButton(buttonForMode(controller().mode()));
    commandsChanged();
  }
}

void Tmdiframe::setTitle(const std::string& title) { setWindowTitle(q(title)); }

void Tmdiframe::pressModeButton(Command c) {
  auto it = toolActions_.find(c);
  // A command with no tool button, or one whose button is outside the mode group, presses sbNone,
  // which releases every visible mode button.
  QAction* a = (it != toolActions_.end() && it->second->actionGroup() == modeGroup_) ? it->second : sbNone;
  a->setChecked(true);
}

void Tmdiframe::areaChanged() { PaintLayout->update(); }

void Tmdiframe::showMode(const std::string& name) { LabelMode->setText(QStringLiteral("Mode: ") + q(name)); }

void Tmdiframe::showCursor(const std::string& text) { LabelCursor->setText(q(text)); }

void Tmdiframe::commandsChanged() {
  if (!model_) return;
  const FrameController& f = controller();
  for (auto& [c, a] : actions_) {
    a->setEnabled(f.enabled(c));
    if (a->isCheckable()) a->setChecked(f.checked(c));
    // These three commands are the only ones whose captions change; every other entry keeps the
    // text it was built with.
    if (c == Command::Monochrome || c == Command::ExtractCircuit || c == Command::Crosstalk) a->setText(q(f.caption(c)));
    // the keys of the map in force, shown in the menu
    QList<QKeySequence> keys;
    // The controller gives shortcuts as one ';'-separated string: "Ctrl+S;F2" yields two
    // sequences, and an empty string yields none.
    for (const QString& k : QString::fromLatin1(f.shortcut(c)).split(';', Qt::SkipEmptyParts))
      keys.push_back(QKeySequence(k));
    // Shortcuts are replaced only when they differ, because this runs each time a menu opens.
    if (a->shortcuts() != keys) a->setShortcuts(keys);
  }
  for (auto& [c, a] : toolActions_) {
    a->setEnabled(f.enabled(c));
    // Mode-group buttons are skipped here; their checked state comes only from pressModeButton.
    if (a->isCheckable() && a->actionGroup() != modeGroup_) a->setChecked(f.checked(c));
  }
  if (TFormPalette* palette = FormPalette()) {
    // the palette's buttons change the tables too; its window stays
    // enabled so that Escape still reaches it
    const bool idle = !f.busy();
    for (int r = 0; r < kPaletteRowCount; ++r) {
      palette->layerButton(r)->setEnabled(idle);
      palette->protectButton(r)->setEnabled(idle);
    }
    for (int t = 0; t < kPaletteToolCount; ++t) palette->toolButton(static_cast<PaletteTool>(t))->setEnabled(idle);
  }
}

void Tmdiframe::bringToFront() {
  show();
  raise();
  activateWindow();
  // a floating palette stays above the window it serves, with or without a window manager
  if (QDockWidget* d = DockPalette(); d && d->isFloating() && d->isVisible()) d->raise();
}

bool Tmdiframe::printDialog() {
  // A hook set with setPrintDialog takes the place of the system dialog.
  if (printDialog_) return printDialog_(*printer_);
  QPrintDialog d(printer_.get(), this);
  return d.exec() == QDialog::Accepted;
}

void Tmdiframe::printDrawingArea() {
  // the drawing area as drawn for the screen, as large as the page allows
  const QImage img = PaintLayout->image();
  QPainter p(printer_.get());
  if (!p.isActive()) {
    status_->write(StatusMessage::Main, "The printer could not be opened");
    return;
  }
  const QRect page = p.viewport();
  // For example, a 1000 by 500 image on a 4000 by 6000 page is scaled to 4000 by 2000, placed at
  // the page's top-left corner.
  const QSize s = img.size().scaled(page.size(), Qt::KeepAspectRatio);
  p.setViewport(page.x(), page.y(), s.width(), s.height());
  // The window is the image rectangle, so drawing at image coordinates fills the scaled viewport.
  p.setWindow(img.rect());
  p.drawImage(0, 0, img);
}

void Tmdiframe::setBarsVisible(bool on) {
  ToolBar1->setVisible(on);
  // The mode and cursor labels are permanent widgets of the status bar, so they are hidden with
  // it.
  statusBar()->setVisible(on);
}

void Tmdiframe::closeProgram() {
  // Set before close so that closeEvent accepts without asking the controller again; left is
  // emitted once the window has closed.
  leaving_ = true;
  close();
  emit left();
}

bool Tmdiframe::open(const std::string& page) {
  // An override set with setHelpOpener comes before the system opener; with neither, as before
  // bind, this returns false.
  HelpOpener* h = helpOverride_ ? helpOverride_ : systemHelp_.get();
  return h && h->open(page);
}

void Tmdiframe::showPopup(QPoint at) {
  if (!model_) return;
  const PopupMenu m = controller().preparePopup({at.x(), at.y()});
  // With a hook set, the prepared menu goes to it and no Qt menu is built.
  if (popupHook) {
    popupHook(m);
    return;
  }
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("PopupMenu1"));
  QMenu* del = nullptr;
  for (std::size_t i = 0; i < m.items.size(); ++i) {
    const PopupItem& item = m.items[i];
    QAction* a;
    if (item.kind == PopupItem::DeleteBox) {
      // Delete-box items are collected in one submenu, created with the first of them.
      if (!del) del = menu.addMenu(QStringLiteral("Delete one layer box"));
      a = del->addAction(q(item.caption));
    } else {
      a = menu.addAction(q(item.caption));
    }
    a->setEnabled(item.enabled);
    // The item's index is stored on the action, so the chosen action maps back to the same entry
    // of m.items.
    a->setData(static_cast<int>(i));
  }
  // When there is nothing to delete, the submenu is still shown, disabled, so the menu's layout
  // stays the same.
  if (!del) menu.addMenu(QStringLiteral("Delete one layer box"))->setEnabled(false);
  QAction* chosen = menu.exec(PaintLayout->mapToGlobal(at));
  // exec blocks until the menu closes, so the model is checked again before the choice is handed
  // over.
  if (chosen && model_) {
    controller().choosePopup(m, static_cast<std::size_t>(chosen->data().toInt()));
    commandsChanged();
  }
}

void Tmdiframe::closeEvent(QCloseEvent* e) {
  // A close started by closeProgram, or one with no model, is accepted without asking.
  if (leaving_ || !model_) {
    e->accept();
    return;
  }
  // The controller decides whether a close by the user goes ahead; ignoring the event keeps the
  // window open.
  if (controller().leave()) {
    leaving_ = true;
    e->accept();
    emit left();
  } else {
    e->ignore();
  }
}

void Tmdiframe::keyPressEvent(QKeyEvent* e) { handleKey(e); }

void Tmdiframe::handleKey(QKeyEvent* e) {
  if (!model_) return;
  char ch = 0;
  const FrameKey k = LayoutWidget::keyOf(e->key(), ch);
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Unmapped keys are ignored, so Qt passes them on, except while a simulation runs, when the
  // controller gets them too.
  if (k == FrameKey::Other && !controller().simulationRunning()) {
    e->ignore();
    return;
  }
  // Of the modifiers, only Ctrl is passed on.
  controller().keyPress(k, ch, ctrl);
  pressModeButton(buttonForMode(controller().mode()));
  commandsChanged();
  e->accept();
}

}  // namespace quill
