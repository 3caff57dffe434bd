// Input-to-pixel latency of a window on the X server of DISPLAY, started by the session that
// runs the tool (bench/latency_session.sh for a program's own window, bench/wayland_table.sh
// for a nested compositor's output):
//   latency [--rate HZ | --flat] [--motions N] [--every-motion | --at-pointer] [--scale S]
//           --attach WINDOW [--origin X,Y] --pid PID [--callgrind]
// It presses the left button with XTest and moves the pointer along a smooth path over WINDOW,
// whose device pixels from X,Y (0,0) on show the program's client area, HZ motions a second
// (1000) or, with --flat, as fast as the server takes them (XSync after each). The program runs
// at QT_SCALE_FACTOR=S (1), and the path, in device pixels, is scaled to cover the same logical
// pixels of the window. A motion that makes a new sample of the sketch (the tool runs the same
// sketch, on the positions the program gets, to know which) is answered when X damage on
// WINDOW has covered the segment it draws; with --every-motion, each motion is answered by
// damage covering the pointer's place, and with --at-pointer, each of those that make a new
// sample (so that a program drawing at the pointer is timed on the same motions as one that
// draws segments). It prints p50/p95/p99/max of the time from the motion to that damage
// (CLOCK_MONOTONIC), how many motions and repaints it saw, and the CPU time per motion of
// process PID, all its threads, once it has handled them; it leaves the process running. With
// --callgrind, PID runs under valgrind --tool=callgrind, and it prints the instructions per
// motion too (callgrind_control zeroes the counts before the motions and reads them after).
// The window must show its first paint already.
// Qt's headers before X11's, whose macros (None, Bool, ...) would break them.
#include <QCommandLineParser>
#include <QStringList>

#include "tools/widget_pointer_position.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/pointer_path.h"
#include "sketch/form1.h"

namespace {

constexpr double kDpi = 96;  // Xvfb's, at which the program converts its pixels
constexpr double kCentimetresPerInch = 2.54;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "latency: %s\n", what.c_str());
  std::exit(1);
}

// Learns, for each motion, the rectangle of what the sketch draws, in the window's device
// pixels: the program draws its logical pixels `scale` device pixels apart.
class BoundsSurface : public sketch::DrawingSurface {
 public:
  explicit BoundsSurface(double scale) : scale_(scale) {}
  void SetDrawStyle(std::int16_t) override {}
  void SetDrawWidth(std::int16_t) override {}
  void Line(float x1, float y1, float x2, float y2, sketch::ColourValue) override {
    for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
      const double px = x * kDpi / kCentimetresPerInch * scale_,
                   py = y * kDpi / kCentimetresPerInch * scale_;
      left = std::min(left, px), right = std::max(right, px);
      top = std::min(top, py), bottom = std::max(bottom, py);
    }
  }
  void Clear() { left = top = 1e9, right = bottom = -1e9; }
  bool Drew() const { return right >= left; }
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;

 private:
  double scale_;
};

struct Pending {
  double sent;
  XRectangle expected;
  Region damaged;  // damage on the window since the motion was sent
};

// The process's command name, as the kernel has it ("sketchpad", "floor").
std::string ProgramName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "pid " + std::to_string(pid) : name;
}

// The CPU time of each of the process's threads, in nanoseconds, by thread id: the first field
// of each task's schedstat, which counts every nanosecond on a CPU (where the ticks of
// /proc/PID/stat count only whole ticks, and a VM's perf task-clock misses thread switches).
std::map<std::string, long long> ThreadCpu(pid_t pid) {
  std::map<std::string, long long> threads;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long nanoseconds = 0;
    if (schedstat >> nanoseconds) threads[task.path().filename()] = nanoseconds;
  }
  return threads;
}

// What the threads living now ran since `before`, in nanoseconds: a thread started since counts
// from its start, one ended since is lost, so this is read while the process lives.
long long CpuSince(pid_t pid, const std::map<std::string, long long>& before) {
  long long total = 0;
  for (const auto& [thread, nanoseconds] : ThreadCpu(pid)) {
    const auto earlier = before.find(thread);
    total += nanoseconds - (earlier == before.end() ? 0 : earlier->second);
  }
  return total;
}

long long TotalCpu(pid_t pid) { return CpuSince(pid, {}); }

// Waits until the process has handled what it was sent: until an interval of kSettleInterval
// adds less than kSettledCpu to its CPU time, for at most `limit` seconds.
constexpr double kSettleInterval = 0.1;
constexpr long long kSettledCpu = 1'000'000;  // 1 ms, a hundredth of the interval
// Seconds at most; under callgrind the program runs some fifty times slower.
constexpr double kQuiet = 2, kQuietUnderCallgrind = 120;
void AwaitQuiet(pid_t pid, double limit) {
  long long last = TotalCpu(pid);
  for (const double until = Now() + limit; Now() < until;) {
    usleep(static_cast<useconds_t>(kSettleInterval * 1e6));
    const long long now = TotalCpu(pid);
    if (now - last < kSettledCpu) return;
    last = now;
  }
}

// The instructions callgrind counted in the process (all its threads, user space), from
// callgrind_control, which can also zero them; -1 when it could not tell.
long long CallgrindInstructions(pid_t pid, bool zero) {
  const std::string command = "callgrind_control " + std::string(zero ? "--zero " : "-e ") +
                              std::to_string(pid) + " 2>/dev/null";
  FILE* output = popen(command.c_str(), "r");
  if (!output) return -1;
  long long total = 0;
  bool counted = false;
  char line[512];
  // Its counts, one line a thread: "   Th 1   123,456".
  while (std::fgets(line, sizeof line, output)) {
    std::string text(line);
    if (text.find("Th ") == std::string::npos) continue;
    std::erase(text, ',');
    long long thread = 0, count = 0;
    if (std::sscanf(text.c_str(), " Th %lld %lld", &thread, &count) == 2) {
      total += count;
      counted = true;
    }
  }
  const int status = pclose(output);
  if (status != 0) return -1;
  return zero ? 0 : (counted ? total : -1);
}

// The whole device pixels that hold the area from (left, top) to (right, bottom).
XRectangle DevicePixels(double left, double top, double right, double bottom) {
  const int l = static_cast<int>(std::floor(left)), t = static_cast<int>(std::floor(top));
  return {static_cast<short>(l), static_cast<short>(t),
          static_cast<unsigned short>(static_cast<int>(std::ceil(right)) - l),
          static_cast<unsigned short>(static_cast<int>(std::ceil(bottom)) - t)};
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
  return values[i];
}

constexpr int kUsageStatus = 64;  // EX_USAGE
constexpr double kLargestScale = 8;

struct Arguments {
  double rate = 1000, scale = 1;
  bool flat = false, every_motion = false, at_pointer = false, callgrind = false;
  long motions = 5000;
  Window window = 0;
  int origin_x = 0, origin_y = 0;  // of the client area in `window`
  pid_t pid = 0;
};

// A number that is finite and greater than 0, or nothing.
std::optional<double> PositiveNumber(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) && value > 0 ? std::optional(value) : std::nullopt;
}

// A whole number greater than 0 (in C's notation with `base` 0: 0x1a00003 for a window), or
// nothing.
std::optional<unsigned long> PositiveWhole(const QString& text, int base = 10) {
  bool ok = false;
  const unsigned long value = text.toULong(&ok, base);
  return ok && value > 0 ? std::optional(value) : std::nullopt;
}

std::optional<Arguments> Parse(const QStringList& argv) {
  QCommandLineParser parser;
  const QCommandLineOption rate("rate", "Motions a second.", "HZ", "1000");
  const QCommandLineOption flat("flat", "As fast as the server takes them.");
  const QCommandLineOption motions("motions", "How many motions.", "N", "5000");
  const QCommandLineOption every_motion("every-motion", "Time every motion at the pointer.");
  const QCommandLineOption at_pointer("at-pointer", "Time the samples' motions at the pointer.");
  const QCommandLineOption scale("scale", "Qt's scale factor for the program.", "S", "1");
  const QCommandLineOption attach("attach", "Time the damage on WINDOW.", "WINDOW");
  const QCommandLineOption origin("origin", "Where the client area starts in WINDOW.", "X,Y",
                                  "0,0");
  const QCommandLineOption pid("pid", "The process whose CPU time is measured.", "PID");
  const QCommandLineOption callgrind("callgrind", "Count PID's instructions, run by callgrind.");
  parser.addOptions(
      {rate, flat, motions, every_motion, at_pointer, scale, attach, origin, pid, callgrind});
  if (!parser.parse(argv) || !parser.positionalArguments().isEmpty()) return std::nullopt;
  Arguments arguments;
  const auto rate_value = PositiveNumber(parser.value(rate));
  const auto scale_value = PositiveNumber(parser.value(scale));
  const auto motions_value = PositiveWhole(parser.value(motions));
  // A window's id in C's notation (0x1a00003, as xdotool and xwininfo print it) or in decimal.
  const auto window = PositiveWhole(parser.value(attach), 0);
  const auto process = PositiveWhole(parser.value(pid));
  const QStringList at = parser.value(origin).split(',');
  bool x_ok = false, y_ok = false;
  if (at.size() == 2) {
    arguments.origin_x = at[0].toInt(&x_ok);
    arguments.origin_y = at[1].toInt(&y_ok);
  }
  if (!rate_value || !scale_value || *scale_value > kLargestScale || !motions_value ||
      *motions_value > std::numeric_limits<long>::max() || !window || !process ||
      *process > std::numeric_limits<pid_t>::max() || !x_ok || !y_ok) {
    return std::nullopt;
  }
  arguments.rate = *rate_value;
  arguments.scale = *scale_value;
  arguments.motions = long(*motions_value);
  arguments.flat = parser.isSet(flat);
  arguments.at_pointer = parser.isSet(at_pointer) || parser.isSet(every_motion);
  arguments.every_motion = parser.isSet(every_motion);
  arguments.callgrind = parser.isSet(callgrind);
  arguments.window = Window(*window);
  arguments.pid = pid_t(*process);
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList words;
  for (int i = 0; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
  const std::optional<Arguments> arguments = Parse(words);
  if (!arguments) {
    std::fputs(
        "usage: latency [--rate HZ | --flat] [--motions N] [--every-motion | --at-pointer] "
        "[--scale S] --attach WINDOW [--origin X,Y] --pid PID [--callgrind]\n",
        stderr);
    return kUsageStatus;
  }
  const double rate = arguments->rate, scale = arguments->scale;
  const bool flat = arguments->flat, every_motion = arguments->every_motion,
             at_pointer = arguments->at_pointer;
  const long motions = arguments->motions;
  const Window window = arguments->window;
  const int attach_x = arguments->origin_x, attach_y = arguments->origin_y;
  const pid_t app = arguments->pid;

  Display* display = XOpenDisplay(nullptr);
  if (!display) Fail("cannot open the display of DISPLAY");
  int xtest_event, xtest_error, major, minor, damage_event, damage_error;
  if (!XTestQueryExtension(display, &xtest_event, &xtest_error, &major, &minor)) Fail("no XTest");
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) Fail("no DAMAGE");

  // The client area's origin: on the screen, where the pointer goes, and in the window whose
  // damage is read.
  int origin_x = 0, origin_y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), attach_x, attach_y, &origin_x,
                        &origin_y, &child);
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);

  BoundsSurface bounds(scale);
  sketch::Form1 sketch(bounds);
  std::deque<Pending> pending;
  std::vector<double> latencies;
  long repaints = 0;
  const auto handle_events = [&] {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_event + XDamageNotify) continue;
      const double at = Now();
      const auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
      ++repaints;
      XRectangle area = damage.area;
      for (auto p = pending.begin(); p != pending.end();) {
        XUnionRectWithRegion(&area, p->damaged, p->damaged);
        if (XRectInRegion(p->damaged, p->expected.x, p->expected.y, p->expected.width,
                          p->expected.height) == RectangleIn) {
          latencies.push_back(at - p->sent);
          XDestroyRegion(p->damaged);
          p = pending.erase(p);
        } else {
          ++p;
        }
      }
    }
  };

  const auto position = [scale](long k) { return PointerPath(k, scale); };
  // Where the program gets the pointer, as the Qt this is built with hands it to the widget.
  const auto delivered = [scale](int device_x, int device_y) {
    return qt_versions::WidgetPointerPosition(QPointF(device_x, device_y), scale);
  };
  const int screen = DefaultScreen(display);
  auto [x, y] = position(0);
  XTestFakeMotionEvent(display, screen, origin_x + x, origin_y + y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  sketch.MouseDown(sketch::Form1::kLeftButton, 0, 0, 0);
  // The server passes the press on before the motions that follow it.
  XSync(display, False);
  handle_events();
  // What the pointer's entering and the press cost the program (on Wayland, Qt loads its cursor
  // theme as the pointer enters) is no motion's: it is done before the counting starts.
  AwaitQuiet(app, arguments->callgrind ? kQuietUnderCallgrind : kQuiet);
  handle_events();

  const auto cpu_before = ThreadCpu(app);
  if (arguments->callgrind && CallgrindInstructions(app, true) < 0) {
    Fail("callgrind_control could not zero the counts of pid " + std::to_string(app));
  }
  const double start = Now();
  double next = start;
  long sent = 0;
  for (long k = 1; sent < motions; ++k) {
    const auto [nx, ny] = position(k);
    // Never the same position twice in a row: a move to where it was tells the program nothing.
    const QPointF now = delivered(nx, ny), before = delivered(x, y);
    if (now.x() == before.x() && now.y() == before.y()) continue;
    x = nx, y = ny;
    bounds.Clear();
    sketch.MouseMove(sketch::Form1::kLeftButton, 0,
                     static_cast<float>(now.x() * kCentimetresPerInch / kDpi),
                     static_cast<float>(now.y() * kCentimetresPerInch / kDpi));
    XTestFakeMotionEvent(display, screen, origin_x + x, origin_y + y, CurrentTime);
    const double at = Now();
    ++sent;
    if (every_motion || bounds.Drew()) {
      Pending p{at, {}, XCreateRegion()};
      if (at_pointer) {
        // The 3x3 logical pixels around the one the program got.
        const int lx = static_cast<int>(std::floor(now.x())),
                  ly = static_cast<int>(std::floor(now.y()));
        p.expected =
            DevicePixels((lx - 1) * scale, (ly - 1) * scale, (lx + 2) * scale, (ly + 2) * scale);
      } else {
        // The segment's lines, and the device pixel past each of their far ends.
        p.expected = DevicePixels(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
      }
      p.expected.x = static_cast<short>(p.expected.x + attach_x);
      p.expected.y = static_cast<short>(p.expected.y + attach_y);
      pending.push_back(p);
    }
    if (flat) {
      XSync(display, False);
      handle_events();
      continue;
    }
    XFlush(display);
    // Read the damage that comes while waiting for the next motion's time.
    next += 1 / rate;
    for (double now = Now(); now < next; now = Now()) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>((next - now) * 1000));
      handle_events();
    }
  }
  const double sending = Now() - start;
  for (double until = Now() + 1; !pending.empty() && Now() < until;) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 10);
    handle_events();
  }
  AwaitQuiet(app, arguments->callgrind ? kQuietUnderCallgrind : kQuiet);
  const long long cpu = CpuSince(app, cpu_before);
  const long long instructions = arguments->callgrind ? CallgrindInstructions(app, false) : 0;
  if (instructions < 0) Fail("callgrind_control told no counts of pid " + std::to_string(app));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);

  const double cpu_us = cpu * 1e-3 / sent;
  char factor[32] = {};
  std::to_chars(factor, factor + sizeof factor - 1, scale);
  const std::string at_scale = scale == 1 ? "" : std::string(" at scale ") + factor;
  std::printf("%s, %s%s: %ld motions in %.2f s (%.0f/s), %ld repaints, %zu answered, %zu not\n",
              ProgramName(app).c_str(),
              flat ? "flat out" : (std::to_string(static_cast<int>(rate)) + " Hz").c_str(),
              at_scale.c_str(), sent, sending, sent / sending, repaints, latencies.size(),
              pending.size());
  if (!latencies.empty()) {
    std::printf("  latency ms: p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n",
                Percentile(latencies, 0.50) * 1e3, Percentile(latencies, 0.95) * 1e3,
                Percentile(latencies, 0.99) * 1e3, Percentile(latencies, 1.0) * 1e3);
  }
  std::printf("  program CPU per motion: %.1f us\n", cpu_us);
  if (arguments->callgrind) {
    std::printf("  program instructions per motion: %.0f\n", double(instructions) / sent);
  }

  XCloseDisplay(display);
  return 0;
}
