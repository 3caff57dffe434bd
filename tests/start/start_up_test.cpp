// What the program says when it cannot open a window, and what becomes of Qt's messages when
// it can.
#include "start/command_line.h"
#include "start/failed_start.h"
#include "start/held_messages.h"
#include "start/qt_notices.h"
#include "start/scale_factors.h"
#include "start/start_limits.h"
#include "start/wayland_messages.h"
#include "start/xcb_errors.h"
#include "window/qt_versions.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Failure {
  const char* what;
  QStringList messages;  // as Qt gave them while it tried, fatal one last
  QByteArray x_display, wayland_display;
  const char* said;
  XServerAnswer x_server = XServerAnswer::kNothing;  // at the display Qt tried
};

// Qt's last word when no platform starts.
const QString kNoPlatform =
    "This application failed to start because no Qt platform plugin could be initialized. "
    "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: xcb.";
const QString kXcbFailed =
    "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.";
const QString kNoRuntimeFolder =
    "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'";
// Qt 6.8's at a start without a UTF-8 locale, which it then switches to.
const QString kLocaleSwitched =
    "Detected locale \"C\" with character encoding \"ANSI_X3.4-1968\", which is not UTF-8.\n"
    "Qt depends on a UTF-8 locale, and has switched to \"C.UTF-8\" instead.\n"
    "If this causes problems, reconfigure your locale. See the locale(1) manual\n"
    "for more information.";
// Where it found no UTF-8 locale to switch to.
const QString kLocaleNotSwitched =
    "Detected locale \"C\" with character encoding \"ANSI_X3.4-1968\", which is not UTF-8.\n"
    "Qt depends on a UTF-8 locale, but has failed to switch to one.\n"
    "If this causes problems, reconfigure your locale. See the locale(1) manual\n"
    "for more information.";
const QString kWaylandFailed =
    "Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found.";

TEST(StartUp, AFailedStartIsExplainedInOneLine) {
  const Failure table[] = {
      {"nothing set",
       {"could not connect to display ", kXcbFailed, kNoPlatform},
       "",
       "",
       "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"an X display nobody serves",
       {"could not connect to display :4711", kXcbFailed, kNoPlatform},
       ":4711",
       "",
       "nothing answers at X display \":4711\""},
      {"Wayland's default display",
       {"Failed to create wl_display (No such file or directory)", kWaylandFailed, kNoPlatform},
       ":0",
       "",
       "nothing answers at Wayland display \"wayland-0\""},
      {"a Wayland display named",
       {"Failed to create wl_display (No such file or directory)", kWaylandFailed, kNoPlatform},
       "",
       "wayland-7",
       "nothing answers at Wayland display \"wayland-7\""},
      {"Wayland, then X",
       {"Failed to create wl_display (No such file or directory)", kWaylandFailed,
        "could not connect to display :4711", kXcbFailed, kNoPlatform},
       ":4711",
       "wayland-7",
       "nothing answers at Wayland display \"wayland-7\" or X display "
       "\":4711\""},
      {"a platform not installed",
       {"Could not find the Qt platform plugin \"wayland\" in \"\"", kNoPlatform},
       "",
       "wayland-0",
       "Qt's platform plugin \"wayland\" is not installed"},
      {"an X server that refuses",
       {"could not connect to display :79", kXcbFailed, kNoPlatform},
       ":79",
       "",
       "the X server at \":79\" refused the connection (is XAUTHORITY "
       "the server's?)",
       XServerAnswer::kRefused},
      {"Wayland, then an X server that refuses",
       {"Failed to create wl_display (No such file or directory)", kWaylandFailed,
        "could not connect to display :79", kXcbFailed, kNoPlatform},
       ":79",
       "wayland-7",
       "nothing answers at Wayland display \"wayland-7\", and the X "
       "server at \":79\" refused the connection (is XAUTHORITY the server's?)",
       XServerAnswer::kRefused},
      {"an X server with no such screen",
       {"could not connect to display :79.7", kXcbFailed, kNoPlatform},
       ":79.7",
       "",
       "the X server at \":79.7\" has no screen 7",
       XServerAnswer::kNoSuchScreen},
      {"an X server that takes no more clients",
       {"could not connect to display :79", kXcbFailed, kNoPlatform},
       ":79",
       "",
       "the X server at \":79\" takes no more clients: its client limit is reached",
       XServerAnswer::kFull},
      {"a Wayland display that is not a compositor's",
       {"Loading shell integration failed.", kWaylandFailed, kNoPlatform},
       "",
       "/tmp/.X11-unix/X4",
       "the Wayland display \"/tmp/.X11-unix/X4\" offered no shell for a "
       "window"},
      {"a platform found but not loaded",
       {kXcbFailed, kNoPlatform},
       ":0",
       "",
       "Qt's platform plugin \"xcb\" is there but could not be loaded"},
      {"another platform's own reason",
       {"The vnc platform needs a port\nsecond line", kNoPlatform},
       ":0",
       "",
       "The vnc platform needs a port"},
      {"a platform that fails of its own, after Qt's notice on the runtime folder",
       {kNoRuntimeFolder, "Could not find DRM device!"},
       "",
       "",
       "Could not find DRM device!"},
      {"a platform's warning before a fatal line that only names the kind of failure",
       {"Opened display 0x55c9", "Initialized display 1 5",
        "Could not create the egl surface: error = 0x300b\n", "EGL error"},
       ":0",
       "",
       "Could not create the egl surface: error = 0x300b"},
      {"Qt's notice is no reason",
       {kNoRuntimeFolder, "The vnc platform needs a port", kNoPlatform},
       ":0",
       "",
       "The vnc platform needs a port"},
      {"Qt's notice is no reason where nothing else is said",
       {kNoRuntimeFolder, kNoPlatform},
       ":0",
       "",
       "the platform failed to start"},
      {"a platform that fails of its own, after Qt's notices on the locale and the runtime folder",
       {kLocaleSwitched, kNoRuntimeFolder, "Could not find DRM device!"},
       "",
       "",
       "Could not find DRM device!"},
      {"Qt's notice on the locale is no reason",
       {kLocaleSwitched, "The vnc platform needs a port", kNoPlatform},
       ":0",
       "",
       "The vnc platform needs a port"},
      {"Qt's notice on the locale is no reason where nothing else is said",
       {kLocaleSwitched, kNoPlatform},
       ":0",
       "",
       "the platform failed to start"},
  };
  for (const Failure& row : table) {
    const auto answer = [&](const QByteArray&) { return row.x_server; };
    EXPECT_EQ(
        ExplainFailedStart(row.messages, row.x_display, row.wayland_display, answer).toStdString(),
        row.said)
        << row.what;
  }
}

struct Factors {
  const char* scale;    // QT_SCALE_FACTOR, or null for none
  const char* screens;  // QT_SCREEN_SCALE_FACTORS, or null for none
  bool scale_kept, screens_kept;
  const char* said;
};

void SetOrUnset(const char* name, const char* value) {
  if (value) {
    qputenv(name, value);
  } else {
    qunsetenv(name);
  }
}

// Scale factors that are not finite and positive are taken out before Qt sees them, with one
// line that says which; good ones stay.
TEST(StartUp, UnusableScaleFactorsAreDropped) {
  const Factors table[] = {
      {nullptr, nullptr, false, false, ""},
      {"1.5", "1.25;2", true, true, ""},
      {"3", "eDP-1=2;HDMI-1=1", true, true, ""},
      {"-1", nullptr, false, false,
       "ignoring QT_SCALE_FACTOR=-1: a scale factor is a number greater than 0"},
      {"0", "2", false, true,
       "ignoring QT_SCALE_FACTOR=0: a scale factor is a number greater than 0"},
      {"nan", nullptr, false, false,
       "ignoring QT_SCALE_FACTOR=nan: a scale factor is a number greater than 0"},
      {"inf", nullptr, false, false,
       "ignoring QT_SCALE_FACTOR=inf: a scale factor is a number greater than 0"},
      {"two", nullptr, false, false,
       "ignoring QT_SCALE_FACTOR=two: a scale factor is a number greater than 0"},
      {"2", "eDP-1=2;HDMI-1=-1", true, false,
       "ignoring QT_SCREEN_SCALE_FACTORS=eDP-1=2;HDMI-1=-1: a scale factor is a number greater "
       "than 0"},
      {"-2", "1,0", false, false,
       "ignoring QT_SCALE_FACTOR=-2 and QT_SCREEN_SCALE_FACTORS=1,0: a scale factor is a number "
       "greater than 0"},
  };
  for (const Factors& row : table) {
    SCOPED_TRACE(std::string(row.scale ? row.scale : "-") + " " +
                 (row.screens ? row.screens : "-"));
    SetOrUnset("QT_SCALE_FACTOR", row.scale);
    SetOrUnset("QT_SCREEN_SCALE_FACTORS", row.screens);
    EXPECT_EQ(DropUnusableScaleFactors().toStdString(), row.said);
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), row.scale_kept);
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"), row.screens_kept);
  }
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

std::vector<std::string> passed_on;

void Record(QtMsgType, const QMessageLogContext&, const QString& text) {
  passed_on.push_back(text.toStdString());
}

// Held back while the program connects, Qt's messages are passed on, in order, once it has;
// later ones go straight through.
TEST(StartUp, MessagesHeldBackArePassedOnAfterAStart) {
  const QtMessageHandler before = qInstallMessageHandler(Record);
  passed_on.clear();
  {
    StartUpMessages start_up;
    qWarning("first");
    qInfo("second");
    EXPECT_TRUE(passed_on.empty());
    start_up.Connected();
    EXPECT_EQ(passed_on, (std::vector<std::string>{"first", "second"}));
    qWarning("third");
    // Qt's line on a broken connection says what broke it.
    qWarning("The X11 connection broke (error 3). Did the X11 server die?");
  }
  EXPECT_EQ(passed_on, (std::vector<std::string>{
                           "first", "second", "third",
                           "sketchpad: the connection to the X server broke: out of memory (xcb "
                           "error 3)"}));
  // Gone, it puts back the handler it found.
  EXPECT_EQ(qInstallMessageHandler(before), Record);
}

TEST(StartUp, ABrokenXConnectionIsExplained) {
  const std::pair<const char*, const char*> table[] = {
      {"The X11 connection broke (error 1). Did the X11 server die?",
       "the connection to the X server broke: a socket or pipe failed: the X server went away, or "
       "the machine is out of resources (xcb error 1)"},
      {"The X11 connection broke (error 3). Did the X11 server die?",
       "the connection to the X server broke: out of memory (xcb error 3)"},
      {"The X11 connection broke (error 4). Did the X11 server die?",
       "the connection to the X server broke: a request was longer than the X server takes (xcb "
       "error 4)"},
      {"The X11 connection broke (error 42). Did the X11 server die?",
       "the connection to the X server broke: it broke (xcb error 42)"},
      {"The X11 connection broke: I/O error (code 2)", ""},
      {"could not connect to display :0", ""},
  };
  for (const auto& [qt_said, said] : table) {
    EXPECT_EQ(ExplainBrokenConnection(qt_said).toStdString(), said) << qt_said;
  }
}

// Qt's lines after which it ends the program, on a lost Wayland connection, in the words of
// Qt 6.4 and 6.8; with QT_WAYLAND_RECONNECT, Qt 6.8 connects again after the plain one.
TEST(StartUp, ALostWaylandConnectionIsKnown) {
  const std::pair<const char*, bool> table[] = {
      {"The Wayland connection broke. Did the Wayland compositor die?", true},
      {"The Wayland connection broke during blocking read event. Did the Wayland compositor die?",
       true},
      {"The Wayland connection experienced a fatal error: Protocol error", true},
      {"The X11 connection broke (error 1). Did the X11 server die?", false},
      {"Failed to create wl_display (No such file or directory)", false},
  };
  for (const auto& [qt_said, ends] : table) {
    EXPECT_EQ(EndsOnBrokenWayland(qt_said), ends) << qt_said;
  }
  qputenv("QT_WAYLAND_RECONNECT", "1");
  EXPECT_EQ(EndsOnBrokenWayland("The Wayland connection broke. Did the Wayland compositor die?"),
            !qt_versions::kReconnectsToWayland);
  EXPECT_TRUE(EndsOnBrokenWayland("The Wayland connection experienced a fatal error: Broken pipe"));
  qunsetenv("QT_WAYLAND_RECONNECT");
}

// The lines Qt prints at every start outside a login session and without a UTF-8 locale are
// not passed on, whether held back or not; one on a runtime folder that is there but wrong is,
// and one on a UTF-8 locale that could not be had.
TEST(StartUp, ALineThatReportsNoFaultIsLeftOut) {
  const QtMessageHandler before = qInstallMessageHandler(Record);
  passed_on.clear();
  {
    StartUpMessages start_up;
    qWarning("%s", qPrintable(kLocaleSwitched));
    start_up.Connected();
    qWarning("%s", qPrintable(kLocaleSwitched));
    qWarning("%s", qPrintable(kLocaleNotSwitched));
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
    qWarning("QStandardPaths: wrong permissions on runtime directory /tmp/x, 0755 instead of 0700");
  }
  EXPECT_EQ(
      passed_on,
      (std::vector<std::string>{
          kLocaleNotSwitched.toStdString(),
          "QStandardPaths: wrong permissions on runtime directory /tmp/x, 0755 instead of 0700"}));
  qInstallMessageHandler(before);
}

// QT_FATAL_WARNINGS and QT_FATAL_CRITICALS read as Qt reads them: a message Qt may end the
// program after is neither held back nor left out.
TEST(StartUp, MessagesQtMayEndTheProgramAfterAreKnown) {
  struct Case {
    const char* warnings;   // QT_FATAL_WARNINGS, or null for none
    const char* criticals;  // QT_FATAL_CRITICALS, or null for none
    bool warning, critical, info;
  };
  const Case table[] = {
      {nullptr, nullptr, false, false, false}, {"", nullptr, false, false, false},
      {"0", nullptr, false, false, false},     {"1", nullptr, true, true, false},
      {"3", nullptr, true, true, false},       {"yes", nullptr, true, true, false},
      {nullptr, "1", false, true, false},      {nullptr, "0", false, false, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.warnings ? c.warnings : "-") + " " +
                 (c.criticals ? c.criticals : "-"));
    SetOrUnset("QT_FATAL_WARNINGS", c.warnings);
    SetOrUnset("QT_FATAL_CRITICALS", c.criticals);
    EXPECT_EQ(MayEndTheProgram(QtWarningMsg), c.warning);
    EXPECT_EQ(MayEndTheProgram(QtCriticalMsg), c.critical);
    EXPECT_EQ(MayEndTheProgram(QtInfoMsg), c.info);
    EXPECT_TRUE(MayEndTheProgram(QtFatalMsg));
  }
  qunsetenv("QT_FATAL_WARNINGS");
  qunsetenv("QT_FATAL_CRITICALS");
}

// --help and --version are answered, on standard output with status 0, wherever they are among
// the arguments; without them the arguments are Qt's, and the program goes on.
TEST(StartUp, ItsOwnOptionsAreAnswered) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> status;
    std::string starts_with;
  };
  const Case table[] = {
      {{"sketchpad", "--version"}, 0, "sketchpad 1.2.3\n"},
      {{"sketchpad", "--help"}, 0, "usage: sketchpad [--help | --version]"},
      {{"sketchpad", "-h"}, 0, "usage: sketchpad [--help | --version]"},
      {{"sketchpad", "-platform", "xcb", "--version"}, 0, "sketchpad 1.2.3\n"},
      {{"sketchpad", "--version", "--help"}, 0, "sketchpad 1.2.3\n"},
      {{"sketchpad"}, std::nullopt, ""},
      {{"sketchpad", "-platform", "wayland", "-display", ":1"}, std::nullopt, ""},
      {{"sketchpad", "--versions"}, std::nullopt, ""},
  };
  for (const Case& c : table) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    const auto status = AnswerOwnOptions(int(c.arguments.size()), c.arguments.data(), "1.2.3", out);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(status, c.status) << c.arguments.back();
    EXPECT_EQ(printed.substr(0, c.starts_with.size()), c.starts_with) << c.arguments.back();
    if (!c.status) {
      EXPECT_EQ(printed, "") << c.arguments.back();
    }
  }
}

// Where a thread cannot start, the line says so, with the system's reason; where one can, there
// is no line.
TEST(StartUp, NoThreadIsExplained) {
  EXPECT_EQ(ExplainNoThread().toStdString(), "");
  pthread_attr_t before, huge;
  ASSERT_EQ(pthread_getattr_default_np(&before), 0);
  ASSERT_EQ(pthread_attr_init(&huge), 0);
  // A stack larger than the whole address space of a process.
  constexpr std::size_t kNoSuchStack = std::size_t(1) << 47;
  ASSERT_EQ(pthread_attr_setstacksize(&huge, kNoSuchStack), 0);
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  const std::string said = ExplainNoThread().toStdString();
  ASSERT_EQ(pthread_setattr_default_np(&before), 0);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&before);
  EXPECT_EQ(said, "no thread can start (Resource temporarily unavailable)");
}

}  // namespace
