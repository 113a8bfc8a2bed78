// The main window, Tmdiframe: menu bar, tool bar of two-state mode buttons,
// drawing area, right-button pop-up and the three-panel status bar, bound to
// the Qt-free editor model (workbench/EditorModel.h) whose controller holds
// the command states. Menus and tool bar are built from the commands the
// features registered with the controller; the windows come from the
// window features (WindowFeatures.h), kept by the model and taken down with
// it. Printing goes through QPrinter, help pages through a HelpOpener (the
// system's handler by default).
#pragma once
#include <QActionGroup>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPrinter>
#include <QToolBar>
#include <functional>
#include <map>
#include <memory>

#include "editor/Frame.h"
#include "editor/ui/LayoutWidget.h"
#include "platform/ui/QtStatusMessage.h"
#include "workbench/EditorModel.h"

namespace quill {

class TFormRules;
class FrameSimulation;
class TFormPalette;
class EditToolWindows;

// Opens help pages below a folder (the start-up folder, else the one
// installed with the program) with the desktop's handler for their kind.
class QtHelpOpener : public HelpOpener {
 public:
  explicit QtHelpOpener(std::string folder) : folder_(std::move(folder)) {}
  bool open(const std::string& page) override;
  // the file a page name stands for ("html\index.htm" -> folder/html/index.htm)
  std::string pathOf(const std::string& page) const;

 private:
  std::string folder_;
};

class Tmdiframe : public QMainWindow, public FrameWindow, public HelpOpener, public FramePalette {
  Q_OBJECT
 public:
  explicit Tmdiframe(QWidget* parent = nullptr);
  ~Tmdiframe() override;

  // the status line, for the context's services (exists from construction)
  QtStatusMessage& status();
  // from now on every status text goes to this log too (null: no more)
  void logStatus(DebugLog* log);
  // makes the view and the controller for the context's records; once
  void bind(AppContext& ctx);
  // lets go of the context (before it is destroyed): view, controller, palette
  void unbind();

  // the tool windows of the start-up, after the files were read: the palette
  void createToolWindows();

  FrameController& controller() { return model_->frame(); }
  Palette* palette() const { return model_ ? &model_->palette() : nullptr; }
  TFormPalette* FormPalette() const;
  FrameSimulation* simulation() const;
  EditToolWindows* editTools() const;
  LayoutView& view() { return model_->view(); }
  LayoutWidget* PaintLayout = nullptr;
  QToolBar* ToolBar1 = nullptr;
  // the state in force and the cursor's place, at the right of the status bar
  QLabel* LabelMode = nullptr;
  QLabel* LabelCursor = nullptr;
  QAction* sbNone = nullptr;

  // the QAction of a menu entry or tool button, by control name (mnuOpen, sbBox)
  QAction* action(const QString& name) const;
  // help pages go to this opener instead of the system's (not owned; null: back)
  void setHelpOpener(HelpOpener* h) { helpOverride_ = h; }
  // replaces the system print dialog (tests print to PDF without it)
  void setPrintDialog(std::function<bool(QPrinter&)> d) { printDialog_ = std::move(d); }
  QPrinter& printer() { return *printer_; }

  // FrameWindow
  void setTitle(const std::string& title) override;
  void pressModeButton(Command c) override;
  void areaChanged() override;
  void commandsChanged() override;
  void bringToFront() override;
  bool printDialog() override;
  void printDrawingArea() override;
  void setBarsVisible(bool on) override;
  void closeProgram() override;
  void showMode(const std::string& name) override;
  void showCursor(const std::string& text) override;

  // HelpOpener (forwards)
  bool open(const std::string& page) override;

  // FramePalette
  void showPalette() override;
  void hidePalette();
  // the palette's dock (null before the tool windows are made)
  QDockWidget* DockPalette() const;
  void protectAll() override;
  void unprotectAll() override;
  void showMetalButtons(bool release) override;

  // the pop-up at a point of the drawing area; returns the menu it showed
  // (tests choose from it through the controller)
  void showPopup(QPoint at);
  // when set, the pop-up is handed here instead of being shown
  std::function<void(const PopupMenu&)> popupHook;

 signals:
  // File/Leave was confirmed
  void left();

 public:
  ExtractedCircuit* circuit() { return model_ ? &model_->circuit() : nullptr; }
  ExtractionOptions* extractionOptions() { return model_ ? &model_->extractionOptions() : nullptr; }
  EditorModel* model() { return model_.get(); }
  // the design-rules window, on a rule code ("r307", "(r307)") when given
  void showDesignRules(const std::string& code = "");
  // the opener of the help pages (exists once bound)
  const QtHelpOpener* helpOpener() const { return systemHelp_.get(); }
  // rebuilds menus and tool bar from what the controller holds now
  void rebuildCommands();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void buildMenus();
  void buildToolBar();
  void run(Command c);
  void handleKey(QKeyEvent* e);

  class FrameStatus;
  std::unique_ptr<FrameStatus> status_;
  AppContext* ctx_ = nullptr;
  std::unique_ptr<QtHelpOpener> systemHelp_;
  HelpOpener* helpOverride_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  std::function<bool(QPrinter&)> printDialog_;
  std::unique_ptr<EditorModel> model_;
  QActionGroup* modeGroup_ = nullptr;
  // every action of a command: menu entries and tool buttons
  std::multimap<Command, QAction*> actions_;
  std::map<Command, QAction*> toolActions_;
  bool leaving_ = false;
};

}  // namespace quill
