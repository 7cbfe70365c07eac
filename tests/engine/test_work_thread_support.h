// What the worker and task tests share: a configuration in a folder of its own, the main
// thread's dispatcher (the test's own thread), a worker, and waits that keep the main thread's
// calls running. The waits have generous bounds only so that a fault fails the test instead of
// hanging it; nothing is asserted about how long anything takes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/uAppConfig.h"
#include "engine/uWorkThread.h"
#include "platform/Clock.h"
#include "platform/Dispatcher.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk::test {

inline constexpr uint32_t kGenerousWaitMs = 60000;

class WorkerHarness {
 public:
  explicit WorkerHarness(std::unique_ptr<TConnectivityChecker> checker = nullptr)
      : root_(MakeTempFolder()) {
    TAppHooks hooks;
    hooks.showMessage = [](const std::string&, NoticeIcon) {};
    hooks.revealFile = [](const std::string&) {};
    hooks.exitNow = [] {};
    config_ = std::make_unique<TAppConfig>(TAppEnvironment{root_ / "Velkaro.exe", {}},
                                           TAppSettings{}, hooks);
    config_->InstalledEdition = false;
    config_->BranchMode = false;
    auto made = platform::Dispatcher::Create();
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().text);
    if (made.ok()) dispatcher_ = std::move(made.value());
    worker_ = std::make_unique<TWorkThread>(*config_, *dispatcher_, std::move(checker));
  }
  ~WorkerHarness() { worker_.reset(); }

  TAppConfig& config() { return *config_; }
  TWorkThread& worker() { return *worker_; }
  platform::Dispatcher& dispatcher() { return *dispatcher_; }
  const std::string& root() const { return root_.path(); }

  // Runs the main thread's calls until `done` holds; false when the generous bound passed.
  // The bounds use the system's clock, not the program's tick source, which tests may stop.
  bool PumpUntil(const std::function<bool()>& done, uint32_t boundMs = kGenerousWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      dispatcher_->Pump(10);
    }
    return true;
  }
  // Runs the main thread's calls for about `ms`.
  void PumpFor(uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) dispatcher_->Pump(10);
  }

 private:
  platform::TempFolder root_;
  std::unique_ptr<TAppConfig> config_;
  std::unique_ptr<platform::Dispatcher> dispatcher_;
  std::unique_ptr<TWorkThread> worker_;
};

}  // namespace vk::test
