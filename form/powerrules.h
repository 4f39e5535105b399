// The power fields' rules without a toolkit: what may be typed into a field
// and how it shows, where a step goes and stops, how a saved value reads
// back. Every field value is read by the one power rule (powernumber.h);
// the widget that shows the field is the view's (qt/powerfield.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "powernumber.h"

namespace norvane {

// The character ReadPower takes beside the point for the user's decimal
// separator as the toolkit gives it (UTF-8): that one character when it is
// a single ASCII one other than the point, the point itself otherwise (a
// separator such as the Arabic one is then typed as a point).
char SeparatorChar(std::string_view decimalPoint);

// A power field's text read with the user's `decimalPoint`: the point, the
// comma and that separator all count as the decimal point (a power has no
// thousands separator).
TPowerReading ReadPowerField(std::string_view text, std::string_view decimalPoint);

// What typing `typed` (UTF-8) into a power field puts in, `kept` being the
// text the typing leaves standing (the field's text but the selection).
// Digits go in as typed; the point, the comma and the user's `decimalPoint`
// go in as a point, as long as the field then holds no more than one. Anything else
// (signs, blanks, letters, a second point) is refused: nothing comes back.
// Pasted text is not held to this.
std::optional<std::string> PowerTyping(std::string_view kept, std::string_view typed,
                                       std::string_view decimalPoint);

// Whether a text a key puts in counts as typing into a power field, and so
// goes in by PowerTyping or is refused: any text but one that starts with a
// control character (below U+0020, or DEL), which an edit takes as an
// editing command (Backspace, Enter, Ctrl+C).
bool CountsAsTyping(std::u16string_view typed);

// The same for a field holding `text` with the toolkit's selection from
// `from` to `to` (UTF-16 places, as the toolkits count them; either
// order): what goes in place of the selection, nothing when refused.
std::optional<std::u16string> PowerTypingAt(std::u16string_view text, std::size_t from, std::size_t to,
                                            std::u16string_view typed, std::string_view decimalPoint);

// A power field is one line, as a single-line edit is: text put in with
// line breaks keeps only what stands before the first of them. `text` is
// the field's text after the change (UTF-16, as the toolkits hold it),
// `cursor` the place behind what came in; the field held no break before,
// so everything from the first break up to the cursor came with the
// change and goes. The cursor's place afterwards.
std::size_t KeepOneLine(std::u16string& text, std::size_t cursor);

// The text after one step of `delta` (+1 or -1) from `text`: the whole part
// moves and the decimals stay ("0.5" up is "1.5"). A step stops at 0 and at
// kMaxPowerWatts: one that would pass them gives them. A text that holds no
// power value steps from 0.
std::string StepPower(std::string_view text, int delta, std::string_view decimalPoint);

// A step button held repeats its step, first after kFirstStepRepeatMs and
// then every kStepRepeatMs, as long as the pointer stays on the half
// pressed.
inline constexpr int kFirstStepRepeatMs = 400;
inline constexpr int kStepRepeatMs = 100;

// The step button of a power field while it is held, for every view: each
// call says whether to step now, by which delta, and when the view's repeat
// timer fires next (0: stop it).
class TStepRepeat {
 public:
  struct TStep {
    int delta = 0;   // +1, -1, or 0: no step now
    int nextMs = 0;  // the timer's next interval; 0: stop it
  };
  // Pressed on the half that steps by `delta`: one step at once.
  TStep Press(int delta);
  // The pointer moved on (true) or off the half pressed.
  void Hover(bool onPressedHalf) { on_ = onPressedHalf; }
  // A tick of the repeat timer.
  TStep Tick();
  void Release() { delta_ = 0; }
  // The delta of the half held; 0 when none is.
  int Held() const { return delta_; }
  bool OnPressedHalf() const { return delta_ != 0 && on_; }

 private:
  int delta_ = 0;
  bool on_ = false;
};

// The text a field shows for a whole number of watts, in plain decimal.
std::string PowerText(std::int64_t value);

// A power value as the settings file holds it, read as a field's text is
// (ReadPowerField). One with more than kMaxPowerDecimals decimals is rounded
// to that many, halves to the even neighbour, and the decimals the rounding
// leaves as zeros go ("1.23456" is "1.235", "2.0005" is "2"). Any other
// fault is ReadPower's.
TPowerReading ReadSavedPower(std::string_view saved, std::string_view decimalPoint);

}  // namespace norvane
