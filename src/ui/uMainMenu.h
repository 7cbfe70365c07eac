// The main window's menu: which items show, the PE version submenu, and the questions and
// refusals its items lead to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk::ui {

struct TMenuFacts {
  bool online = false;           // the worker reports the program online
  bool serviceEnabled = false;   // the update server's service switch
  bool preparedPETask = false;   // a prepared PE task exists
  bool busy = false;
  bool shortcutsOk = true;       // after CheckShortcuts
};

struct TMenuVisibility {
  bool download = false;      // D1
  bool cancelTask = false;    // C1
  bool shortcuts = false;     // L1
  bool separator = false;     // N3
  // PE1, ISOI1, H1 and X1 always show.
};
TMenuVisibility MenuVisibility(const TMenuFacts& facts);

struct TPEMenuItem {
  uint8_t generation = 0;
  std::string caption;
  bool checked = false;
};
// Generation 3 and 1 (never 2); the item of `maxPE` first with "(推荐)"; `pe` checked.
std::vector<TPEMenuItem> PEVersionItems(uint8_t maxPE, uint8_t pe);
// The item's name without "(推荐)", as the questions quote it.
std::string PEItemName(uint8_t generation);

// What choosing a PE item leads to before the setting is changed.
struct TPEChoice {
  bool refused = false;        // the UEFI refusal; `text` is the message
  bool ask = false;            // ask `text` (Yes/No); No stops
  std::string text;
};
TPEChoice ChoosePEVersion(uint8_t generation, bool uefiBoot, uint8_t maxPE);

// The ISO target of the menu item: the root of the drive of `isoOutputPath` + "Velkaro.iso".
std::string MenuIsoTarget(const std::string& isoOutputPath);

}  // namespace vk::ui
