#pragma once

namespace QuonCore::Util::Thread {

// A unit of work for the worker pool. Work runs on a worker thread; Finish, on the
// main thread, delivers the result. A task writes its result before setting its done
// flag (release) and IsDone reads the flag with acquire ordering.
class IThreadTask {
 public:
  virtual ~IThreadTask() = default;
  virtual void Work(void* state) = 0;
  virtual void Cancel() = 0;
  virtual void Finish() = 0;
  virtual bool IsDone() = 0;
};

}  // namespace QuonCore::Util::Thread
