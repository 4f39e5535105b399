// Fitting the controls' texts to their controls.
#pragma once

class QWidget;

namespace norvane {

// Makes every text of the form's controls on `client` fit its control,
// whatever the font, by the form's rule (FitText): a label or check box too
// narrow for its text grows to the right up to GrowLimit, one too low grows
// about its middle, and a text that still does not fit is set in a smaller
// size of its font. Controls whose text fits are left as they are.
void FitTextsToControls(QWidget* client);

}  // namespace norvane
