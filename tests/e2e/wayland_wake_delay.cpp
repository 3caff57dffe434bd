// Preloaded into the program by the Wayland close test: each time a thread of Qt's Wayland
// event threads ("WaylandEventThread") wakes from a wait on a condition, it sleeps 20 ms before
// going on. Qt 6.4's event thread is woken so to poll for a read that the main thread prepared
// for it; if the window closes meanwhile, Qt's teardown stops it before it has read, and the
// other event thread, already in wl_display_read_events, waits for that read for ever. The
// delay makes that window of time, which the program's early exit must not depend on, wide.
// Says once on standard error that it delayed a wake-up, so that the test knows it took effect.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr long kWakeDelayNs = 20'000'000;
// Qt names its threads after their objects, cut to the 15 characters Linux keeps.
constexpr const char kEventThread[] = "WaylandEventThr";

bool InEventThread() {
  thread_local const bool in_event_thread = [] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::strcmp(name, kEventThread) == 0;
  }();
  return in_event_thread;
}

void DelayWake() {
  if (!InEventThread()) return;
  static bool said = false;
  if (!said) {
    said = true;
    constexpr const char kSaid[] = "wayland_wake_delay: delaying the Wayland event threads\n";
    [[maybe_unused]] const ssize_t written = write(2, kSaid, sizeof kSaid - 1);
  }
  const timespec delay{0, kWakeDelayNs};
  nanosleep(&delay, nullptr);
}

// The versions that the program's libraries link to.
template <typename Function>
Function Next(const char* name, const char* version) {
  return reinterpret_cast<Function>(dlvsym(RTLD_NEXT, name, version));
}

}  // namespace

extern "C" int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  static const auto next =
      Next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait", "GLIBC_2.3.2");
  const int result = next(cond, mutex);
  DelayWake();
  return result;
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                      const timespec* until) {
  static const auto next = Next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)>(
      "pthread_cond_timedwait", "GLIBC_2.3.2");
  const int result = next(cond, mutex, until);
  DelayWake();
  return result;
}

extern "C" int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                      const timespec* until) {
  static const auto next =
      Next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)>(
          "pthread_cond_clockwait", "GLIBC_2.34");
  const int result = next(cond, mutex, clock, until);
  DelayWake();
  return result;
}
