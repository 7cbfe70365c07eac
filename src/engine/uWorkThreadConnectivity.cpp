#include "engine/uWorkThreadConnectivity.h"

namespace vk {
namespace {

// Until the program has its HTTP facility it cannot know whether the internet is reachable;
// reporting "not connected" keeps the online features off instead of pretending.
class NoNetworkChecker final : public TConnectivityChecker {
 public:
  bool SystemConnected() override { return false; }
  Result<TNetworkListAnswer> NetworkList() override {
    return MakeError("no network-list manager in this build");
  }
  bool Probing() const override { return false; }
  bool HasAddress() const override { return !address_.empty(); }
  void SetAddress(const std::string& url) override { address_ = url; }
  Status StartProbe(std::function<void(bool)>) override {
    return MakeError("this build has no HTTP facility to probe " + address_);
  }

 private:
  std::string address_;
};

}  // namespace

std::unique_ptr<TConnectivityChecker> MakeConnectivityChecker() {
  return std::make_unique<NoNetworkChecker>();
}

}  // namespace vk
