#pragma once
#include <asio/io_context.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace QuonCore::Network {

// The process-wide I/O context of the completion-callback sockets and the thread that
// runs its completions, started on first use and stopped at exit. One thread: it runs
// each completion straight from its poll instead of waking another thread for it,
// which measured several times the throughput on loopback; a game holds few connections.
//
// After running completions the thread keeps polling for a short while before it
// sleeps: a reply or the next send usually comes within microseconds, and waking a
// sleeping thread costs more than that. Polls that find nothing shorten the next one,
// down to none, until a completion comes within the full span again. Idle, it sleeps.
class NetworkIo {
 public:
  static constexpr unsigned THREADS = 1;
  static asio::io_context& Context();
  // How long, at most, in microseconds, the thread polls after its last completion
  // before it sleeps (build-time setting TCP_IO_SPIN_US; 0 sleeps at once). Any thread.
  static int32_t SpinMicroseconds();
  static void SetSpinMicroseconds(int32_t value);
  // Counts objects holding I/O objects of the context; while any lives at exit the
  // context is left allocated, since destroying it under them would be undefined.
  static void Retain();
  static void Unretain();

  // Retains for its lifetime; a first member of whatever owns sockets of the context.
  struct Hold {
    Hold() { Retain(); }
    ~Hold() { Unretain(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
};

// Fixed memory for one kind of asynchronous operation of one connection, so that
// steady traffic allocates nothing for its handlers. One block is lent at a time; a
// second request, or one that does not fit, goes to the heap.
class HandlerMemory {
 public:
  static constexpr size_t SIZE = 512;
  HandlerMemory() = default;
  HandlerMemory(const HandlerMemory&) = delete;
  HandlerMemory& operator=(const HandlerMemory&) = delete;

  void* Allocate(size_t size) {
    if (size <= SIZE && !inUse_.exchange(true, std::memory_order_acquire)) return storage_;
    return ::operator new(size);
  }
  void Deallocate(void* p) {
    if (p == storage_) {
      inUse_.store(false, std::memory_order_release);
    } else {
      ::operator delete(p);
    }
  }

 private:
  alignas(std::max_align_t) unsigned char storage_[SIZE];
  std::atomic<bool> inUse_{false};
};

// The allocator asio finds through a handler's associated allocator.
template <class T>
class HandlerAllocator {
 public:
  using value_type = T;
  explicit HandlerAllocator(HandlerMemory& memory) : memory_(&memory) {}
  template <class U>
  HandlerAllocator(const HandlerAllocator<U>& other) noexcept : memory_(other.memory_) {}
  T* allocate(size_t n) { return static_cast<T*>(memory_->Allocate(sizeof(T) * n)); }
  void deallocate(T* p, size_t) { memory_->Deallocate(p); }
  template <class U>
  bool operator==(const HandlerAllocator<U>& other) const noexcept {
    return memory_ == other.memory_;
  }

 private:
  template <class>
  friend class HandlerAllocator;
  HandlerMemory* memory_;
};

}  // namespace QuonCore::Network
