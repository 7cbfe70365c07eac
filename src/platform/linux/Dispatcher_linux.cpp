// The main thread's event queue of the command-line program: other threads queue their calls
// and the main thread runs them in Pump.
#include <thread>

#include "../Dispatcher.h"
#include "../DispatcherQueue.h"

namespace vk::platform {
namespace {

class QueueDispatcher final : public Dispatcher {
 public:
  QueueDispatcher() : owner_(std::this_thread::get_id()) {}
  ~QueueDispatcher() override { Shutdown(); }

  Status Call(const std::function<void()>& fn) override {
    if (queue_.IsShutDown()) return internal::DispatcherQueue::ShutDownError();
    if (OnMainThread()) {
      fn();
      return Status::Ok();
    }
    return queue_.Submit(fn, nullptr);
  }

  int Pump(uint32_t waitMs) override {
    if (waitMs > 0) queue_.WaitForCall(waitMs);
    return queue_.RunQueued();
  }

  void Shutdown() override { queue_.Shutdown(); }
  bool OnMainThread() const override { return std::this_thread::get_id() == owner_; }

 private:
  const std::thread::id owner_;
  internal::DispatcherQueue queue_;
};

}  // namespace

Result<std::unique_ptr<Dispatcher>> Dispatcher::Create() {
  return std::unique_ptr<Dispatcher>(new QueueDispatcher());
}

}  // namespace vk::platform
