// The IBIS import window TFormIbis ("Import Ibis "): the text of an IBIS
// file, its component and its pin table (pin number, signal name, model).
// The pad ring of the generator window and the Verilog compiler take the
// "Name" column, in table order, as their pad names.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace quill {

class TFormIbis : public QDialog {
 public:
  explicit TFormIbis(QWidget* parent = nullptr);

  // Clears everything, then loads the netlist's own IBIS file (its name
  // with ".IBS", then ".ibs") or "default.ibs", and reads its pin table.
  // Without any, the text area says which files were not found.
  void UpdateOptions(const std::string& netlistFile = {});
  // Loads and reads one file; false when it cannot be read.
  bool loadFile(const std::string& path);
  // UpdateOptions, then the window modally; the pin names on return
  std::vector<std::string> choosePins(const std::string& netlistFile = {});

  std::size_t pinCount() const { return count_; }
  // the "Name" column of rows 1 .. count
  std::vector<std::string> pinNames() const;
  // the file read (CP1252), "default.ibs" at start
  const std::string& fileName() const { return file_; }

  QTextEdit* RichEditIbis = nullptr;
  QLineEdit* EditComponent = nullptr;
  QTableWidget* StringIO = nullptr;
  QLabel* LabelPinNumber = nullptr;
  QPushButton* sbClose = nullptr;

 private:
  void clear();

  std::string file_ = "default.ibs";
  std::size_t count_ = 0;
};

}  // namespace quill
