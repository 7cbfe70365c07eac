/*
 * Works out what the menu shows and what a choice in it leads to from plain values passed in,
 * without touching a window or changing a setting. The caller acts on the returned structures.
 */
#include "ui/uMainMenu.h"

#include <cstdio>

#include "app/uAppConfig.h"
#include "ui/uUiTexts.h"

namespace vk::ui {
namespace {

std::string Fill(const char* pattern, const std::string& a) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += a;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Fills the %s places in order; a fourth one is copied as it stands. Inserted text is not scanned
// again, so a %s inside an argument survives.
std::string Fill3(const char* pattern, const std::string& a, const std::string& b,
                  const std::string& c) {
  const std::string args[] = {a, b, c};
  std::string out;
  int n = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && n < 3) {
      out += args[n++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

TMenuVisibility MenuVisibility(const TMenuFacts& f) {
  TMenuVisibility v;
  v.download = f.online && f.serviceEnabled;
  v.cancelTask = f.preparedPETask && !f.busy;
  v.shortcuts = !f.shortcutsOk;
  v.separator = v.download || v.cancelTask;
  return v;
}

std::string PEItemName(uint8_t generation) { return PEVersionName(generation); }

std::vector<TPEMenuItem> PEVersionItems(uint8_t maxPE, uint8_t pe) {
  std::vector<TPEMenuItem> items;
  for (uint8_t g : {uint8_t{3}, uint8_t{1}}) items.push_back({g, PEItemName(g), g == pe});
  // The list starts as 3, 1, so only a maximum of 1 needs the swap to bring the recommended item
  // to the front.
  if (maxPE == 1) std::swap(items[0], items[1]);
  for (TPEMenuItem& i : items) {
    if (i.generation == maxPE) i.caption += texts::kRecommended;
  }
  return items;
}

TPEChoice ChoosePEVersion(uint8_t generation, bool uefiBoot, uint8_t maxPE) {
  TPEChoice c;
  std::string name = PEItemName(generation);
  // Generation 1 on a UEFI boot is refused whatever maxPE is. With maxPE 1, choosing 3 asks;
  // otherwise both flags stay false and the text empty.
  if (generation == 1 && uefiBoot) {
    c.refused = true;
    c.text = Fill(texts::kPEUefiRefusal, name);
  } else if (generation > maxPE) {
    c.ask = true;
    c.text = Fill3(texts::kPEAskHigher, name, "\r\n\r\n", name);
  }
  return c;
}

// "D:\out\a.iso" gives the root "D:\" and "/home/a.iso" gives "/"; a relative or empty path gives
// the bare file name.
std::string MenuIsoTarget(const std::string& isoOutputPath) {
  std::string root;
  if (isoOutputPath.size() >= 2 && isoOutputPath[1] == ':') root = isoOutputPath.substr(0, 2) + "\\";
  else if (!isoOutputPath.empty() && isoOutputPath[0] == '/') root = "/";
  return root + "Velkaro.iso";
}

}  // namespace vk::ui
