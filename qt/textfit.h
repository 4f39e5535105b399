// Texts that fit their controls in the Qt window, whatever the font.
#pragma once

class QWidget;

namespace norvane {

// Makes every text of the controls on `client` fit its control, whatever
// the font: a label or check box too narrow for its text grows to the right
// into the free space up to the next control (or the client area's margin),
// one too low grows about its middle, and a text that still does not fit is
// set in a smaller size of its font. Controls whose text fits are left as
// they are.
void FitTextsToControls(QWidget* client);

}  // namespace norvane
