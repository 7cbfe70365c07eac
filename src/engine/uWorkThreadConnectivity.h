// What the background worker asks about the network, behind one interface: the system's own
// connected state, the system's network-list manager where there is one, and the asynchronous
// probe of the probe address. The HTTP facility brings the real probe; until then the worker
// gets the checker of this build (MakeConnectivityChecker), which says honestly that it cannot
// tell, so the program counts as offline.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace vk {

// The network-list manager's answer.
struct TNetworkListAnswer {
  bool connected = false;  // the machine has a network connection
  bool internet = false;   // the connection reaches the internet
};

class TConnectivityChecker {
 public:
  virtual ~TConnectivityChecker() = default;

  // The system's connected state (on Windows the WinINet connected-state call).
  virtual bool SystemConnected() = 0;
  // The network-list manager's answer; an error when the machine has no manager (XP, Linux) or
  // the manager failed, and the worker then falls back to SystemConnected.
  virtual Result<TNetworkListAnswer> NetworkList() = 0;
  // True while a probe runs; no second probe is started meanwhile.
  virtual bool Probing() const = 0;
  virtual bool HasAddress() const = 0;
  virtual void SetAddress(const std::string& url) = 0;
  // Starts an asynchronous probe of the address. `done` is called once, on any thread, with true
  // when the address answered. An error when no probe could be started (then `done` is not
  // called).
  virtual Status StartProbe(std::function<void(bool reachable)> done) = 0;
};

// The checker of this build. It has no network facility yet: SystemConnected is false, there
// is no network-list manager and a probe cannot be started.
std::unique_ptr<TConnectivityChecker> MakeConnectivityChecker();

}  // namespace vk
