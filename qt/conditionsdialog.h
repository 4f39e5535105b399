// The conditions dialog of the Linux window: a QDialog with a check box or
// a labelled edit for each of form/'s condition controls, OK and Cancel, in
// the places of the model's layout (ConditionsDialogLayout), as on Windows.
// It shows and gives back the model's values; reading and refusing them is
// the presenter's.
#pragma once

#include <QDialog>
#include <string_view>

#include "conditionsmodel.h"

namespace norvane {

class TConditionsDialog : public QDialog {
 public:
  // Shows `shown`, the focus in the control named `focus` (or the first).
  TConditionsDialog(const TConditions& shown, std::string_view focus, QWidget* parent = nullptr);
  // What the controls hold now.
  TConditions Values() const;
};

}  // namespace norvane
