// The geometry of the extended message box: the extra height its check boxes need, where each
// check box goes (rows ended by "\r\n", columns as wide as the widest box), the re-centred
// buttons, and the count-down caption of a button that clicks itself. Pure arithmetic, so that
// the dialog's look can be checked without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/uControlTypes.h"

namespace vk::ui {

inline constexpr int kDefaultCountdownSeconds = 5;

// 36 for the first non-blank check text, plus 24 for each that contains "\r\n" and is not the
// last text.
int CheckExtraHeight(const std::vector<std::string>& texts);

struct TCheckPlacement {
  bool present = false;  // a blank text gets no box but keeps its state slot
  std::string caption;   // the trimmed text, or its part before the first "|"
  std::string hint;      // the part after the first "|"
  TRect bounds;
  bool endsRow = false;  // the untrimmed text contains "\r\n"
};

struct TCheckLayout {
  std::vector<TCheckPlacement> boxes;  // one per text
  int widestRow = 0;
};

// `measure` gives a caption's width in the dialog's font; a box is that plus its own height.
TCheckLayout LayoutCheckBoxes(const std::vector<std::string>& texts, int labelLeft, int rowTop,
                              int boxHeight, const std::function<int(const std::string&)>& measure);

// The dialog width once the check boxes are in: 2 × the label's left + the widest row when that
// is wider.
int DialogWidthWithChecks(int dialogWidth, int labelLeft, int widestRow);

// The left edges of `count` buttons of width `buttonWidth` centred in the dialog.
std::vector<int> CentredButtonLefts(int dialogWidth, int count, int buttonWidth);

// The count-down of a button: "确定(5)", "确定(4)", ... and a click when it reaches 0.
class TCountdown {
 public:
  TCountdown(std::string caption, int seconds)
      : caption_(std::move(caption)), seconds_(seconds) {}
  std::string Caption() const;
  // One second passed; true when the count-down has ended (the button is then clicked).
  bool Tick();
  int Elapsed() const { return elapsed_; }
  bool Ended() const { return elapsed_ >= seconds_; }

 private:
  std::string caption_;
  int seconds_;
  int elapsed_ = 0;
};

}  // namespace vk::ui
