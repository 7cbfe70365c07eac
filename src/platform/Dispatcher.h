// The main-thread dispatcher: the one road from the worker, the tasks and the adapters' threads
// to the thread that owns the user interface. A call is synchronous, as the event handlers of
// the pages expect: the calling thread waits until the handler has run on the main thread, so
// the handler may read the caller's state (a finished task, a copied progress record) without a
// lock.
//
// Windows: a hidden message-only window of the creating thread; a call is a sent message, which
// that thread runs whenever it takes its messages (the window's message loop, or Pump).
// Linux (the command-line program): a queue of calls that the main thread runs in Pump.
//
// The main thread must never block on something that waits for one of its calls; its waits for
// the worker and for tasks go through Pump (see PumpUntil), like a message loop would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Result.h"

namespace vk::platform {

class Dispatcher {
 public:
  // Makes the dispatcher of the calling thread, which becomes the main thread of the calls.
  // Fails with the system's text when the message window cannot be made (Windows).
  static Result<std::unique_ptr<Dispatcher>> Create();
  virtual ~Dispatcher() = default;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Runs `fn` on the main thread and returns after it has run. On the main thread itself `fn`
  // runs at once. Fails, without running `fn`, when the dispatcher is shutting down (after
  // Shutdown, or while it is being destroyed), so that no caller waits for a thread that will
  // never run its call again.
  virtual Status Call(const std::function<void()>& fn) = 0;

  // Main thread only: runs the calls that are waiting, waiting up to `waitMs` for the first one
  // when none is. Returns the number of calls run. On Windows every waiting message of the
  // thread is dispatched, as a message loop would.
  virtual int Pump(uint32_t waitMs) = 0;

  // Refuses every later call and releases the callers that are waiting, without running their
  // calls. Any thread; idempotent. The destructor does it too.
  virtual void Shutdown() = 0;

  // True on the thread that created the dispatcher.
  virtual bool OnMainThread() const = 0;

 protected:
  Dispatcher() = default;
};

// Waits until `done` answers true, checking every `stepMs`. On the dispatcher's main thread the
// waiting is done in Pump, so calls of other threads keep running meanwhile; on any other thread
// (or without a dispatcher) it sleeps.
void PumpUntil(Dispatcher* dispatcher, const std::function<bool()>& done, uint32_t stepMs);

}  // namespace vk::platform
