// The Design Rules window: a read-only grid of the current technology's
// rules and layer parameters, and a list of every rule code the design rule
// checker can name with its value and sentence (content from
// core/RulesGrid), refreshed from the records each time it is shown.
#pragma once
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <string>

#include "core/Layers.h"
#include "core/TechnologyRules.h"

namespace quill {

class TFormRules : public QDialog {
  Q_OBJECT
 public:
  TFormRules(const TechnologyRules& tech, const LayerTable& layers, QWidget* parent = nullptr);

  // copies the records into the caption, the label and the grids
  void UpdateOptions();
  // shows the window on the rule-code page with the row of a code
  // ("(r307)", "r307") selected; false, and the page shown, when the
  // checker names no such code
  bool ShowRule(const std::string& code);

  QTabWidget* TabRules;
  QGroupBox* GroupRules;
  QTableWidget* StringRules;
  QWidget* TabCodes;
  QTableWidget* StringCodes;  // code, value, sentence
  QLabel* LabelTechno;
  QPushButton* sbOk;

 public slots:
  void sbOkClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  const TechnologyRules& tech_;
  const LayerTable& layers_;
};

}  // namespace quill
