/*
 * Places check boxes in two passes: the first sets them side by side at their own widths and
 * breaks the rows, the second lines them up in columns. The widest row that results is meant for
 * DialogWidthWithChecks, whose width in turn suits CentredButtonLefts. Text is measured through a
 * callback, so no window is needed.
 */
#include "ui/uMessageBoxLayout.h"

#include <algorithm>


namespace vk::ui {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

int CheckExtraHeight(const std::vector<std::string>& texts) {
  int extra = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (Trim(texts[i]).empty()) continue;
    if (extra == 0) extra = 36;
    // A break in the last text opens no further row, so it adds nothing: "a\r\n", "b" needs 36 +
    // 24 = 60, while "a", "b\r\n" needs 36.
    if (texts[i].find("\r\n") != std::string::npos && i + 1 < texts.size()) extra += 24;
  }
  return extra;
}

TCheckLayout LayoutCheckBoxes(const std::vector<std::string>& texts, int labelLeft, int rowTop,
                              int boxHeight, const std::function<int(const std::string&)>& measure) {
  TCheckLayout out;
  out.boxes.resize(texts.size());
  int rowLeft = labelLeft;
  int rowWidth = 0;
  int widestBox = 0;
  for (size_t j = 0; j < texts.size(); ++j) {
    std::string t = Trim(texts[j]);
    if (t.empty()) continue;
    TCheckPlacement& box = out.boxes[j];
    box.present = true;
    size_t bar = t.find('|');
    box.caption = bar == std::string::npos ? t : t.substr(0, bar);
    if (bar != std::string::npos) box.hint = t.substr(bar + 1);
    int width = measure(box.caption) + boxHeight;
    box.bounds = TRect::Bounds(rowLeft, rowTop, width, boxHeight);
    // Looks at the original text, because Trim has already taken a trailing break off t.
    box.endsRow = texts[j].find("\r\n") != std::string::npos;
    rowWidth = rowWidth == 0 ? width : rowWidth + 12 + width;
    out.widestRow = std::max(out.widestRow, rowWidth);
    if (box.endsRow) {
      rowLeft = labelLeft;
      rowTop += boxHeight + 12;
      rowWidth = 0;
    } else {
      rowLeft += width + 12;
      // A box that ends its row has no neighbour to its right, so its width does not count towards
      // the column step. When every box ends its row, widestBox stays 0 and the column pass is
      // skipped.
      widestBox = std::max(widestBox, width);
    }
  }
  if (widestBox > 0) {
    // Columns: every box after the first of its row moves to its column's left edge.
    int column = 0;
    for (TCheckPlacement& box : out.boxes) {
      if (!box.present) continue;
      if (column > 0) {
        int w = box.bounds.Width();
        // With labelLeft 50 and widths 60 and 80 (ends the row), then 70, the step is 70 + 12, so
        // the 80 box moves from 122 to 132 and the widest row grows from 152 to 162.
        box.bounds = TRect::Bounds(labelLeft + column * (widestBox + 12), box.bounds.top, w,
                                   box.bounds.Height());
        out.widestRow = std::max(out.widestRow, box.bounds.right - labelLeft);
      }
      column = box.endsRow ? 0 : column + 1;
    }
  }
  return out;
}

int DialogWidthWithChecks(int dialogWidth, int labelLeft, int widestRow) {
  return std::max(dialogWidth, 2 * labelLeft + widestRow);
}

std::vector<int> CentredButtonLefts(int dialogWidth, int count, int buttonWidth) {
  std::vector<int> lefts;
  // The last button has no gap after it, hence the + 12: two buttons of 80 in 400 start at (400 -
  // 184 + 12) / 2 = 114 and 206, leaving 114 on both sides.
  int start = (dialogWidth - count * (buttonWidth + 12) + 12) / 2;
  for (int i = 0; i < count; ++i) lefts.push_back(start + i * (buttonWidth + 12));
  return lefts;
}

std::string TCountdown::Caption() const {
  return caption_ + "(" + std::to_string(seconds_ - elapsed_) + ")";
}

bool TCountdown::Tick() {
  // Stops counting at the end, so further ticks keep returning true and the caption does not run
  // below 0.
  if (Ended()) return true;
  ++elapsed_;
  return Ended();
}

}  // namespace vk::ui
